// Column types, printable names, name uniqueness and the notes on tables the front ends share.
#include "rbhost/table.h"

#include <algorithm>

#include "rbhost/error.h"

namespace rbhost {

namespace {

// Changes ASCII letters only, whatever the locale. Bytes of multi-byte UTF-8 characters stay as
// they are, so names that differ in the case of an accented letter count as different.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

}  // namespace

// A code without a type of its own is treated as text, so Other is never returned.
ColumnType ColumnTypeFromCode(int16_t typeCode) {
    const ColumnType type = rbfilter::ColumnTypeOf(typeCode);
    return type == ColumnType::Other ? ColumnType::Text : type;
}

// Replaces byte for byte, so the length stays the same but the original cannot be recovered,
// unlike with Escaped. A line break becomes '?', which keeps a name inside a one-line SQL comment.
std::string Printable(const std::string &text) {
    std::string shown = text;
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return shown;
}

// Does not check that there is damage; the caller has to know that. `done` is a participle that
// completes the sentence, such as "read".
DamageNote DescribeDamage(const std::string &dataFile, const TableInfo &table,
                          uint64_t recordsRead, const char *done) {
    const std::string name = dataFile + ": table " + Escaped(table.name);
    const std::string read = std::to_string(recordsRead);
    // The catalog's count decides: with 50 records listed, 50 read means nothing was lost and the
    // flag is true, while 48 read is reported as a loss with false.
    if (recordsRead >= table.recordCount)
        return {name + ": note: the record chain has a broken link after its last record; all " +
                    read + " records were " + done,
                true};
    return {name + ": the record chain is damaged: only " + read + " of its " +
                std::to_string(table.recordCount) + " records could be " + done +
                " (the rest cannot be reached; restore the file from a backup)",
            false};
}

// Columns come out in the order chosen: {2, 0} gives the third, then the first. An empty choice
// means the whole table.
TableInfo Projected(const TableInfo &table, const std::vector<size_t> &columns) {
    if (columns.empty()) return table;
    TableInfo projected = table;
    projected.columns.clear();
    std::vector<bool> taken(table.columns.size());
    for (size_t index : columns) {
        const std::string where = "table " + Escaped(table.name) + ": column " +
                                  std::to_string(index);
        // Must come before `taken[index]`, which has one place for each column of the table; both
        // checks rely on Fail not returning.
        if (index >= table.columns.size())
            Fail(ErrorKind::kInvalidArgument,
                 where + " is past its " + std::to_string(table.columns.size()) + " columns");
        if (taken[index])
            Fail(ErrorKind::kInvalidArgument, where + " (" + Escaped(table.columns[index].name) +
                                                  ") is chosen twice");
        taken[index] = true;
        projected.columns.push_back(table.columns[index]);
    }
    // Set to the number kept, so that columns nobody chose do not pass for columns the catalog
    // declares but that cannot be read.
    projected.declaredColumns = projected.columns.size();
    return projected;
}

// Meant for tables with columns left out. With 200 kept, 201 declared gives "column 201 was" and
// 203 declared gives "columns 201 to 203 were".
std::string ColumnsLeftOutText(const TableInfo &table, const char *done) {
    const std::string kept = std::to_string(table.columns.size());
    const std::string first = std::to_string(table.columns.size() + 1);
    const std::string declared = std::to_string(table.declaredColumns);
    return "the catalog declares " + declared + " columns and only the first " + kept +
           " can be read: " +
           (ColumnsLeftOut(table) == 1 ? "column " + first + " was"
                                       : "columns " + first + " to " + declared + " were") +
           " not " + done;
}

std::string ColumnsLeftOutNote(const std::string &dataFile, const TableInfo &table,
                               const char *done) {
    return dataFile + ": table " + Escaped(table.name) + ": warning: " +
           ColumnsLeftOutText(table, done);
}

// The backslash is doubled too, so an escape cannot be confused with the same characters in a
// name. Byte 0x1B becomes \x1b; bytes from 0x80 up pass through, which keeps UTF-8 readable.
std::string Escaped(const std::string &text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') shown += "\\\\";
        else if (c == '\t') shown += "\\t";
        else if (c == '\n') shown += "\\n";
        else if (c == '\r') shown += "\\r";
        else if (byte < 0x20 || byte == 0x7F)
            shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        else shown += c;
    }
    return shown;
}

// Names are compared by their lowered form but returned in their own case: "Name", "NAME", "name"
// come back as "Name", "NAME_2", "name_3".
std::string UniqueNames::Claim(std::string name, const std::string &fallback) {
    if (name.empty()) name = fallback;
    const std::string key = Lower(name);
    if (taken_.insert(key).second) return name;
    // A name asked for again resumes its suffixes where they stopped: no quadratic search
    // when a damaged catalog repeats one name thousands of times.
    for (int &suffix = nextSuffix_.try_emplace(key, 2).first->second;; ++suffix) {
        std::string candidate = name + "_" + std::to_string(suffix);
        // The suffixed name is claimed as well, so a later request for "NAME_2" gets "NAME_2_2".
        // `suffix` refers into the map, which is how the next search knows where to resume.
        if (taken_.insert(Lower(candidate)).second) return candidate;
    }
}

std::vector<std::string> ResolveNames(const std::vector<WantedName> &wanted, UniqueNames &taken) {
    std::vector<std::string> names(wanted.size());
    for (bool deferred : {false, true})
        for (size_t i = 0; i < wanted.size(); ++i)
            if (wanted[i].deferred == deferred) names[i] = taken.Claim(wanted[i].name, "_");
    return names;
}

}  // namespace rbhost
