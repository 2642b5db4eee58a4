// The rbmake command: writes the database of a JSON description, or a large seeded database
// for benchmarks. Exit codes: 0 written, 1 the description or the output failed, 2 usage.
#include <cstdio>
#include <map>

#include <CLI/CLI.hpp>

#include "rbmake.h"

namespace {

// Failures while building or writing, as opposed to a command line that could not be accepted.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The tables a reader lists: system tables and passed-over entries are none of them.
size_t UserTableCount(const rbmake::Database &database) {
    // Used only for the success message, so the number printed can be smaller than the number of
    // catalog entries written.
    size_t count = 0;
    for (const rbmake::Table &table : database.tables)
        if (!table.system && !table.passedOver) ++count;
    return count;
}

// Both files are built in memory before WriteFiles is called, so a description that is refused
// leaves the output directory untouched. Errors pass through to main, which prints them.
int WriteDescription(const std::string &description, const std::string &outDir, bool quiet) {
    const rbmake::Database database = rbmake::ParseDescriptionFile(description);
    const rbmake::BuiltDatabase built = rbmake::Build(database);
    rbmake::WriteFiles(built, outDir);
    if (!quiet)
        std::printf("rbmake: wrote %s and %s in %s (%zu tables, %zu + %zu bytes)\n",
                    rbmake::SchemaFileName(built.name).c_str(),
                    rbmake::DataFileName(built.name).c_str(), outDir.c_str(),
                    UserTableCount(database), built.schema.size(), built.data.size());
    return 0;
}

// `shape` is the word from the command line and serves only the message; the generator itself
// reads options.shape, which the caller must have set.
int WriteGenerated(const rbmake::GenerateOptions &options, const std::string &shape,
                   const std::string &outDir) {
    const rbmake::GenerateSummary summary = rbmake::Generate(options, outDir);
    // The 64-bit counts are cast because the type behind uint64_t differs between platforms, while
    // %llu expects unsigned long long.
    std::printf(
        "rbmake: wrote %s and %s in %s (%s, %llu records in %u tables, seed %llu, "
        "%llu + %llu bytes)\n",
        rbmake::SchemaFileName(summary.name).c_str(), rbmake::DataFileName(summary.name).c_str(),
        outDir.c_str(), shape.c_str(), static_cast<unsigned long long>(summary.records),
        summary.tables, static_cast<unsigned long long>(options.seed),
        static_cast<unsigned long long>(summary.schemaBytes),
        static_cast<unsigned long long>(summary.dataBytes));
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // Named here, not by argv[0]: the usage shows rbmake however it was started.
    CLI::App app{"rbmake: writes RBase 5000 databases (NAME1.RBF schema, NAME2.RBF data)",
                 "rbmake"};
    // The two literals are joined at compile time, so RBMAKE_VERSION must expand to a string
    // literal.
    app.set_version_flag("--version", "rbmake " RBMAKE_VERSION);
    app.footer(
        "Exit codes: 0 written, 1 bad description or output failure, 2 usage error.\n"
        "Description format: docs/rbmake.md.");
    // No subcommand means that a description is to be written.
    app.require_subcommand(0, 1);

    std::string description;
    std::string outDir;
    bool quiet = false;
    // Neither positional is marked required, because `generate` runs without them; their presence
    // is tested after parsing. ExistingFile is checked during parsing, so a missing description
    // file ends with exit code 2, not 1.
    app.add_option("DESCRIPTION", description, "JSON description of the database")
        ->check(CLI::ExistingFile);
    app.add_option("OUTDIR", outDir, "directory for the two files (created if missing)");
    app.add_flag("-q,--quiet", quiet, "print nothing on success");

    CLI::App *generate = app.add_subcommand(
        "generate", "write a large seeded database for benchmarks, streamed to disk");
    rbmake::GenerateOptions options;
    std::string shape = "mixed";
    std::string generateDir;
    // Each name that IsMember accepts below needs an entry here, since the lookup after parsing
    // uses at(), which throws for an unknown key.
    const std::map<std::string, rbmake::Shape> shapes{{"numeric", rbmake::Shape::Numeric},
                                                      {"text", rbmake::Shape::Text},
                                                      {"mixed", rbmake::Shape::Mixed}};
    // capture_default_str records the variable's value at the time of the call, so the defaults
    // shown in the help must be set before the options are added.
    generate->add_option("--shape", shape, "numeric, text or mixed columns")
        ->check(CLI::IsMember({"numeric", "text", "mixed"}))
        ->capture_default_str();
    generate->add_option("--records", options.records, "number of records")->required();
    generate->add_option("--table-size", options.tableSize, "records per table (1 to 65534)")
        ->capture_default_str();
    generate->add_option("--seed", options.seed, "seed; the same seed gives the same bytes")
        ->capture_default_str();
    generate->add_option("--name", options.name, "database name")->capture_default_str();
    generate->add_option("OUTDIR", generateDir, "directory for the two files")->required();

    try {
        app.parse(argc, argv);
        // Thrown inside the try so that a missing argument is reported like any other parse error.
        // With no arguments DESCRIPTION is named; with only one, OUTDIR.
        if (!*generate && (description.empty() || outDir.empty()))
            throw CLI::RequiredError(description.empty() ? "DESCRIPTION" : "OUTDIR");
    } catch (const CLI::ParseError &error) {
        // Help and version requests also arrive as ParseError, and exit() prints them and returns
        // 0. The library's various nonzero codes are all reduced to 2.
        const int code = app.exit(error);
        return code == 0 ? 0 : kExitUsage;
    }

    try {
        if (*generate) {
            options.shape = shapes.at(shape);
            return WriteGenerated(options, shape, generateDir);
        }
        return WriteDescription(description, outDir, quiet);
    } catch (const rbmake::Error &error) {
        // Messages begin with the input at fault. Since what() already contains the path, a line
        // can read "rbmake: shop.json: tables[0].records[2]: ...". The conditional yields a
        // temporary, which the reference keeps alive to the end of the handler.
        const std::string &source = *generate ? std::string("generate") : description;
        std::fprintf(stderr, "rbmake: %s: %s\n", source.c_str(), error.what());
        return kExitFailed;
    }
}
