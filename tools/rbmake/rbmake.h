// rbmake: writes the two files of an RBase 5000 database (schema file ...1.RBF, data file
// ...2.RBF) from a description, so that tests, fuzz seeds, examples and benchmarks can make
// any database the filter reads, including damaged ones.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "rbfilter/column_type.hpp"

namespace rbmake {

// Every failure of the writer: a bad description, a value that does not fit its column, a
// file that cannot be written. `path` names the offending value ("tables[0].records[2].cells[1]")
// or is empty; what() is "path: problem".
class Error : public std::runtime_error {
public:
    Error(std::string path, const std::string &problem);
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Column types by their stored type code, and their names. A column's type is one of the
// eight; Other (a code outside them) is written with Column::typeCode.
using rbfilter::ColumnType;
using rbfilter::ColumnTypeName;

// Cell values. A column accepts: Null always; Raw always (its bytes replace the whole cell);
// integer: int64_t within int32 (0x7FFFFFFF, the null marker, is refused); real and double:
// double or int64_t; text and note: std::string in UTF-8; date: Date; time: Time;
// currency: Money.
struct Null {};
struct Date {
    int32_t julianDay{};  // stored as is: 2000-01-01 is 2451545
    // Throws Error when the day does not exist (years 1 to 9999, proleptic Gregorian).
    static Date FromCivil(int year, int month, int day);
    static Date FromIso(std::string_view yyyyMmDd);  // "2000-01-01"
};
struct Time {
    uint32_t seconds{};  // stored as is; 0 to 86400 are times, anything above reads as null
    static Time FromHms(int hours, int minutes, int seconds);  // up to 24:00:00
    static Time FromIso(std::string_view hhMmSs);              // "13:45:00"
};
struct Money {
    int64_t units{};  // the amount in its smallest unit: -1234.56 with 2 decimals is -123456
    // Parses "-1234.56"; at most `decimals` digits after the point, none lost.
    static Money FromDecimal(std::string_view text, int decimals);
};
struct Raw {
    std::vector<uint8_t> bytes{};
};
using Value = std::variant<Null, int64_t, double, std::string, Date, Time, Money, Raw>;

// Parses hex bytes such as "FF FF 7F" or "ffff7f" (blanks between bytes are optional).
std::vector<uint8_t> ParseHex(std::string_view hex);

struct Column {
    std::string name{};  // at most 8 characters, blank-padded in the catalog
    ColumnType type = ColumnType::Integer;
    // The catalog's length field. For text it is the text length (the cell's stored width is
    // this rounded up to even, at least 4); 0 means the cell size for the other types
    // (4 or 8) and is an error for text.
    int16_t length = 0;
    std::optional<int16_t> typeCode{};  // written instead of `type`; cells still follow `type`
};

struct Record {
    std::vector<Value> cells{};  // one per column, in column order (none for a dead slot)
    bool dead = false;           // a slot without a live record: header and `tail` only
    // The stored length field. Default: a live record's byte count after the header (at
    // least 1), 0 for a dead slot.
    std::optional<int16_t> length{};
    // The stored link. Default: the next slot's header, 0 after the table's last slot.
    std::optional<uint32_t> link{};
    bool oddLink = false;         // add 1 to the link (the reader makes links even)
    std::vector<uint8_t> tail{};  // bytes written after the cells and note bodies

    static Record Live(std::vector<Value> cells);
    static Record Dead(int16_t length = 0);
};

struct Table {
    std::string name{};  // at most 8 characters
    // A system table: its name must be one of the system table names ("SYSINFO" when empty).
    bool system = false;
    bool passedOver = false;  // its entry's record count is 65535
    std::vector<Column> columns{};
    std::vector<Record> records{};  // the chain, in order, dead slots included
    // Raw catalog fields, written instead of the computed ones.
    std::optional<uint16_t> recordCount{};  // default: live records (65535 when passedOver)
    std::optional<int16_t> columnCount{};
    std::optional<uint32_t> firstRecordPos{};
    std::optional<int16_t> firstColumn{};
};

struct Settings {
    std::string datePicture = "MM/DD/YY";             // up to 30 bytes, blank-padded
    std::array<uint8_t, 3> dateSettings = {0, 0, 0};  // bytes 57, 59 and 61 of the block
    std::string timePicture = "HH:MM:SS";             // up to 19 bytes, blank-padded
    uint8_t currencyParam = 0;                        // byte 99 of the block
    std::string encoding = "CP437";                   // 8-bit code page that text is converted to
    int currencyDecimals = 2;  // used when currency is read from decimal strings
};

// Raw header fields, written instead of the computed ones (the blocks stay where they are).
struct HeaderOverrides {
    std::optional<uint16_t> settingsPos{};
    std::optional<uint16_t> tableCatalogStart{};   // position of the first table entry + 1
    std::optional<uint16_t> columnCatalogStart{};  // position of the first column entry + 1
    std::optional<uint16_t> tableCount{};
};

enum class FileKind { Schema, Data };

// Bytes written over a built file, after everything else; the file grows if needed.
struct Patch {
    FileKind file = FileKind::Data;
    uint32_t offset = 0;
    std::vector<uint8_t> bytes{};
};

struct Database {
    std::string name{};  // file names: upper-cased name + "1.RBF" / "2.RBF"
    Settings settings{};
    HeaderOverrides header{};
    uint32_t dataStart = 0;  // zero bytes before the first record header of the data file
    std::vector<Table> tables{};
    std::vector<Patch> patches{};
};

// Where things landed, for tests.
struct RecordLayout {
    uint32_t headerPos = 0;
    uint32_t recordPos = 0;  // headerPos + 10, the first cell
    bool dead = false;
    uint32_t link = 0;                // as stored
    std::vector<uint32_t> notePos{};  // body position of each note cell, in column order
};

struct TableLayout {
    uint16_t catalogIndex = 0;
    uint32_t entryPos = 0;             // schema position of the table entry
    uint32_t firstColumnEntryPos = 0;  // schema position of the table's first column entry
    uint32_t firstRecordPos = 0;       // as stored in the entry
    std::vector<RecordLayout> records{};
};

struct Layout {
    uint32_t settingsPos = 0;
    uint32_t tableCatalogPos = 0;
    uint32_t columnCatalogPos = 0;
    std::vector<TableLayout> tables{};
};

struct BuiltDatabase {
    std::string name{};             // upper-cased
    std::vector<uint8_t> schema{};  // <NAME>1.RBF
    std::vector<uint8_t> data{};    // <NAME>2.RBF
    Layout layout{};
};

std::string SchemaFileName(std::string_view databaseName);  // "SHOP1.RBF"
std::string DataFileName(std::string_view databaseName);    // "SHOP2.RBF"

// Builds both files in memory. Throws Error.
BuiltDatabase Build(const Database &database);
// Writes <dir>/<NAME>1.RBF and <dir>/<NAME>2.RBF, creating dir. Throws Error.
void WriteFiles(const BuiltDatabase &built, const std::filesystem::path &dir);

// Reads a description (format in docs/rbmake.md). Throws Error naming the JSON path.
Database ParseDescription(const nlohmann::json &description);
Database ParseDescriptionFile(const std::filesystem::path &file);

// Large seeded databases for benchmarks, streamed to disk.
enum class Shape { Numeric, Text, Mixed };

struct GenerateOptions {
    Shape shape = Shape::Mixed;
    uint64_t records = 0;
    uint32_t tableSize = 50000;  // records per table, 1 to 65534
    uint64_t seed = 1;
    std::string name = "BENCH";
};

struct GenerateSummary {
    std::string name{};  // upper-cased
    uint64_t records = 0;
    uint32_t tables = 0;
    uint64_t schemaBytes = 0;
    uint64_t dataBytes = 0;
};

// Writes <dir>/<NAME>1.RBF and <NAME>2.RBF; the same options give the same bytes. Memory
// does not grow with the record count. Throws Error.
GenerateSummary Generate(const GenerateOptions &options, const std::filesystem::path &dir);

}  // namespace rbmake
