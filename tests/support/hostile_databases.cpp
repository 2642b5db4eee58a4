// The hostile databases of the tests that feed damaged files to whole programs.
#include "hostile_databases.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "database_input.h"
#include "rbmake.h"

namespace rbtest {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, as an empty file does: the iterator of a
// failed stream equals the end iterator at once.
std::vector<uint8_t> ReadBytes(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path &file, const std::vector<uint8_t> &bytes) {
    // Opening empties an existing file, so shorter content leaves no old tail behind.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
    // The minimum keeps resize from growing the vector: a 400-byte schema cut at 600 stays 400
    // bytes instead of gaining 200 zeros.
    bytes.resize(std::min(bytes.size(), size));
    return bytes;
}

// `count` bytes overwritten at places a fixed seed picks (SplitMix64).
std::vector<uint8_t> Scribble(std::vector<uint8_t> bytes, uint64_t seed, int count) {
    // Empty bytes are left alone, since the remainder by their size below would divide by zero.
    for (int i = 0; i < count && !bytes.empty(); ++i) {
        uint64_t z = (seed += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The value comes from bits 40 to 47 of the word. A place can be picked twice, so at most
        // `count` bytes differ afterwards.
        bytes[z % bytes.size()] = static_cast<uint8_t>(z >> 40);
    }
    return bytes;
}

// The example and its damaged variants: data and schema cut at several places, and bytes
// overwritten in each file.
void AddWithVariants(std::vector<HostileDatabase> &all, const HostileDatabase &db) {
    // `db` must not refer to an element of `all`: this push_back may move the elements while `db`
    // is still read below.
    all.push_back(db);
    const auto variant = [&](const char *what, std::vector<uint8_t> schema, std::vector<uint8_t> data) {
        all.push_back({db.name + "/" + what, std::move(schema), std::move(data)});
    };
    variant("data-half", db.schema, Cut(db.data, db.data.size() / 2));
    variant("data-header", db.schema, Cut(db.data, 11));
    variant("data-empty", db.schema, {});
    variant("schema-catalog-cut", Cut(db.schema, 600), db.data);
    variant("schema-header-cut", Cut(db.schema, 52), db.data);
    // Fixed seeds give the same damage in every run, so a variant's name is enough to find it
    // again. With these six, an example makes twelve entries.
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        variant(("data-scribbled-" + std::to_string(seed)).c_str(), db.schema, Scribble(db.data, seed, 16));
        variant(("schema-scribbled-" + std::to_string(seed)).c_str(), Scribble(db.schema, seed, 8), db.data);
    }
}

}  // namespace

std::vector<fs::path> FilesIn(const fs::path &dir, const std::string &extension) {
    std::vector<fs::path> files;
    // A missing folder gives an empty list here, where directory_iterator would throw.
    if (!fs::is_directory(dir)) return files;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
            files.push_back(entry.path());
    // Directory iteration has no set order; sorting keeps the order of the databases the same
    // between runs.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<HostileDatabase> HostileDatabases(const fs::path &examples, const fs::path &regressions) {
    std::vector<HostileDatabase> databases;
    for (const fs::path &description : FilesIn(examples, ".json")) {
        const rbmake::BuiltDatabase built = rbmake::Build(rbmake::ParseDescriptionFile(description));
        AddWithVariants(databases, {description.stem().string(), built.schema, built.data});
    }
    for (const fs::path &input : FilesIn(regressions)) {
        const std::vector<uint8_t> bytes = ReadBytes(input);
        const rbfuzz::DatabaseInput parsed = rbfuzz::ParseDatabaseInput(bytes.data(), bytes.size());
        // Both ranges are copied into vectors, so the entry outlives `bytes`, which ends with this
        // iteration.
        databases.push_back({"regression/" + input.filename().string(),
                             {parsed.schema, parsed.schema + parsed.schemaSize},
                             {parsed.data, parsed.data + parsed.dataSize}});
    }
    return databases;
}

}  // namespace rbtest
