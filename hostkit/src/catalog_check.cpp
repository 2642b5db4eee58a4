// The schema file's header and table entries read with bounded positional reads. An entry
// looks like garbage when its column count is negative, when a column it declares (and the
// file holds) has a type code outside 1 to 8, or when its name holds control bytes and no
// column of a known type vouches for it. Entries marked as passed over are not examined:
// a database may leave anything in them.
#include "catalog_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rbfilter/filter.h"
#include "rbfilter/schema_layout.hpp"
#include "rbfilter/system_tables.hpp"
#include "rbhost/error.h"

namespace rbhost {

namespace {

namespace hb = rbfilter::header_block;
namespace te = rbfilter::table_entry;
namespace ce = rbfilter::column_entry;

constexpr size_t kEntriesExamined = 64;

uint16_t Unsigned16(const uint8_t *bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

int16_t Signed16(const uint8_t *bytes) {
    return static_cast<int16_t>(Unsigned16(bytes));
}

class SchemaBytes {
public:
    explicit SchemaBytes(const std::string &path)
        : path_(path), fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat status {};
        regular_ = fd_ >= 0 && fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
        if (regular_) size_ = static_cast<uint64_t>(status.st_size);
    }
    ~SchemaBytes() {
        if (fd_ >= 0) close(fd_);
    }
    SchemaBytes(const SchemaBytes &) = delete;
    SchemaBytes &operator=(const SchemaBytes &) = delete;

    uint64_t size() const { return size_; }
    // A regular file that opened and holds no byte.
    bool empty() const { return regular_ && size_ == 0; }
    bool Holds(uint64_t position, uint64_t length) const {
        return position <= size_ && length <= size_ - position;
    }
    // The `length` bytes at `position`; false unless the file holds them all. A read that
    // fails is an I/O error, not a verdict on the file: it fails with kRead.
    bool Read(uint64_t position, size_t length, uint8_t *into) const {
        if (!Holds(position, length)) return false;
        size_t done = 0;
        while (done < length) {
            const ssize_t got = pread(fd_, into + done, length - done,
                                      static_cast<off_t>(position + done));
            const int error = got < 0 ? errno : 0;
            if (error == EINTR) continue;
            if (error != 0)
                throw ReadError(error, path_, path_ + ": a read failed: " + std::strerror(error));
            if (got == 0) return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }

private:
    std::string path_;
    int fd_;
    bool regular_ = false;
    uint64_t size_ = 0;  // 0 also when the file cannot be opened or is not a regular file
};

struct Header {
    uint64_t settingsPos;
    int64_t tableCatalogPos;   // -1 when the stored start is 0
    int64_t columnCatalogPos;
    uint16_t tableCount;
};

Header ReadHeader(const uint8_t *bytes) {
    return {Unsigned16(bytes + hb::kSettingsPos),
            int64_t{Unsigned16(bytes + hb::kTableCatalogStart)} - 1,
            int64_t{Unsigned16(bytes + hb::kColumnCatalogStart)} - 1,
            Unsigned16(bytes + hb::kTableCount)};
}

std::string Bytes(uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// Why the header cannot describe this file, or an empty string when it can.
std::string HeaderFault(const Header &header, const SchemaBytes &file) {
    const std::string size = " (the schema file holds " + Bytes(file.size()) + ")";
    if (!file.Holds(header.settingsPos, rbfilter::settings_block::kFieldsSize))
        return "its settings block at byte " + std::to_string(header.settingsPos) +
               " lies outside the file" + size;
    if (header.tableCatalogPos < 0 || !file.Holds(uint64_t(header.tableCatalogPos), 0))
        return "its table catalog at byte " + std::to_string(header.tableCatalogPos) +
               " lies outside the file" + size;
    if (header.columnCatalogPos < 0 || !file.Holds(uint64_t(header.columnCatalogPos), 0))
        return "its column catalog at byte " + std::to_string(header.columnCatalogPos) +
               " lies outside the file" + size;
    const uint64_t catalogBytes = uint64_t{header.tableCount} * te::kSize;
    if (!file.Holds(uint64_t(header.tableCatalogPos), catalogBytes))
        return "its " + std::to_string(header.tableCount) + " table entries from byte " +
               std::to_string(header.tableCatalogPos) + " need " + Bytes(catalogBytes) +
               " and cannot all lie in the file" + size;
    return {};
}

bool HoldsControlBytes(const uint8_t *name) {
    size_t length = te::kNameSize;
    while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '\0')) --length;
    return std::any_of(name, name + length, [](uint8_t c) { return c < 0x20 || c == 0x7F; });
}

enum class ColumnVerdict { kNone, kKnownTypes, kUnknownType };

// The types of the columns an entry declares, as far as the file holds them.
ColumnVerdict JudgeColumns(const uint8_t *entry, const Header &header, const SchemaBytes &file) {
    const int count = std::min<int>(Signed16(entry + te::kColumnCount), VW_MAX_COLUMNS);
    const int64_t first =
        int64_t{header.columnCatalogPos} +
        int64_t{ce::kSize} * (int64_t{Signed16(entry + te::kFirstColumn)} - 1);
    if (count <= 0 || first < 0) return ColumnVerdict::kNone;
    std::vector<uint8_t> columns(static_cast<size_t>(count) * ce::kSize);
    const uint64_t held = file.size() > uint64_t(first) ? file.size() - uint64_t(first) : 0;
    const size_t readable =
        std::min<uint64_t>(static_cast<uint64_t>(count), held / ce::kSize);
    if (readable == 0 || !file.Read(uint64_t(first), readable * ce::kSize, columns.data()))
        return ColumnVerdict::kNone;
    for (size_t i = 0; i < readable; ++i) {
        const int type =
            std::abs(int{Signed16(columns.data() + i * ce::kSize + ce::kTypeCode)});
        if (type < RB_TYPE_INTEGER || type > RB_TYPE_NOTE) return ColumnVerdict::kUnknownType;
    }
    return ColumnVerdict::kKnownTypes;
}

bool ReadTableEntry(const SchemaBytes &file, const Header &header, size_t index,
                    uint8_t (&entry)[te::kSize]) {
    return header.tableCatalogPos >= 0 &&
           file.Read(uint64_t(header.tableCatalogPos) + index * te::kSize, te::kSize, entry);
}

bool IsPassedOver(const uint8_t *entry) {
    return Unsigned16(entry + te::kRecordCount) == te::kPassedOverCount;
}

bool LooksLikeGarbage(const uint8_t *entry, const Header &header, const SchemaBytes &file) {
    if (Signed16(entry + te::kColumnCount) < 0) return true;
    const ColumnVerdict columns = JudgeColumns(entry, header, file);
    if (columns == ColumnVerdict::kUnknownType) return true;
    return columns == ColumnVerdict::kNone && HoldsControlBytes(entry + te::kName);
}

// Why the first entries cannot be a catalog, or an empty string when they can.
std::string EntriesFault(const Header &header, const SchemaBytes &file) {
    const size_t entries = std::min<size_t>(header.tableCount, kEntriesExamined);
    size_t examined = 0;
    size_t garbage = 0;
    for (size_t i = 0; i < entries; ++i) {
        uint8_t entry[te::kSize];
        if (!ReadTableEntry(file, header, i, entry)) break;
        if (IsPassedOver(entry)) continue;
        ++examined;
        if (LooksLikeGarbage(entry, header, file)) ++garbage;
    }
    if (garbage * 2 <= examined) return {};
    return std::to_string(garbage) + " of the first " + std::to_string(examined) +
           " table entries hold control bytes in their names, a negative column count or "
           "column types outside 1 to 8";
}

}  // namespace

bool ReadHeader(const SchemaBytes &file, Header &header) {
    uint8_t bytes[hb::kFieldsSize];
    if (!file.Read(0, sizeof bytes, bytes)) return false;
    header = ReadHeader(bytes);
    return true;
}

void RefuseNonDatabase(const DatabasePaths &paths) {
    const SchemaBytes file(paths.schemaFile);
    if (file.empty())
        Fail(ErrorKind::kNoTables, paths.schemaFile + ": the schema file is empty (0 bytes)");
    Header header{};
    if (!ReadHeader(file, header)) return;
    std::string fault = HeaderFault(header, file);
    if (fault.empty()) fault = EntriesFault(header, file);
    if (!fault.empty())
        Fail(ErrorKind::kNotADatabase,
             paths.schemaFile + ": not an RBase 5000 database: " + fault);
}

std::vector<std::string> StoredUserTableNamesAfter(const DatabasePaths &paths,
                                                   uint16_t lastListed) {
    const SchemaBytes file(paths.schemaFile);
    Header header{};
    std::vector<std::string> names;
    if (!ReadHeader(file, header)) return names;
    for (size_t i = size_t{lastListed} + 1; i < header.tableCount; ++i) {
        uint8_t entry[te::kSize];
        if (!ReadTableEntry(file, header, i, entry)) break;
        if (IsPassedOver(entry) || rbfilter::IsSystemTableName(entry + te::kName)) continue;
        names.emplace_back(reinterpret_cast<const char *>(entry + te::kName), te::kNameSize);
    }
    return names;
}

int DeclaredColumnCount(const DatabasePaths &paths, uint16_t tableIndex) {
    const SchemaBytes file(paths.schemaFile);
    Header header{};
    uint8_t entry[te::kSize];
    if (!ReadHeader(file, header) || !ReadTableEntry(file, header, tableIndex, entry)) return -1;
    return Signed16(entry + te::kColumnCount);
}

}  // namespace rbhost
