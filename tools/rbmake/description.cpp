// Reading a JSON description into a Database. Every object's keys are checked, so a typo is
// an error rather than a silent default, and every error names the JSON path of its value.
#include <fstream>
#include <initializer_list>
#include <limits>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "rbmake.h"

namespace rbmake {

namespace {

using nlohmann::json;

// A JSON value together with its path, for error messages.
class Node {
public:
    // Only a reference to the value is kept, so the parsed document must outlive the Nodes made
    // from it. The path is an own copy that grows at each step down: "tables", then "tables[0]",
    // then "tables[0].columns".
    Node(const json &value, std::string path) : value_(value), path_(std::move(path)) {}

    const json &value() const { return value_; }
    const std::string &path() const { return path_; }

    // Being noreturn, it can end a function that returns a value, as ParseNumber and ParseCell do.
    [[noreturn]] void Fail(const std::string &problem) const { throw Error(path_, problem); }

    // False for a value that is not an object. A key set to null counts as present, so the typed
    // readers reject it instead of falling back to a default.
    bool Has(const char *key) const { return value_.contains(key); }
    // The root has an empty path, so its children are named without a leading dot.
    Node At(const char *key) const {
        if (!Has(key)) Fail(std::string("needs \"") + key + "\"");
        return Node(value_.at(key), path_.empty() ? key : path_ + "." + key);
    }
    // Callers keep `index` below the array's size: past the end, the JSON library throws its own
    // exception type, not an Error with a path.
    Node At(size_t index) const {
        return Node(value_.at(index), path_ + "[" + std::to_string(index) + "]");
    }

    // Fails unless this is an object whose keys are all in `allowed` (or "comment").
    void ExpectKeys(std::initializer_list<const char *> allowed) const {
        if (!value_.is_object()) Fail("expected an object");
        for (const auto &item : value_.items()) {
            // A "comment" key is accepted in each object checked here, whatever its value, because
            // JSON has no comment syntax.
            bool known = item.key() == "comment";
            for (const char *key : allowed) known = known || item.key() == key;
            if (!known) Fail("unknown key \"" + item.key() + "\"");
        }
    }

    // Loops call this for their bound, so a value of the wrong type fails before its first element
    // is touched, and an empty array simply gives no elements.
    const json &Array() const {
        if (!value_.is_array()) Fail("expected an array");
        return value_;
    }

    std::string String() const {
        if (!value_.is_string()) Fail("expected a string");
        return value_.get<std::string>();
    }

    bool Bool() const {
        if (!value_.is_boolean()) Fail("expected true or false");
        return value_.get<bool>();
    }

    // The range comes from T, so the type of the receiving field decides what is accepted: 300
    // read as uint8_t fails with "300 is outside 0..255". A number written as 1.0 is not an
    // integer here.
    template <class T>
    T Integer() const {
        if (!value_.is_number_integer()) Fail("expected an integer");
        constexpr auto kMin = std::numeric_limits<T>::min();
        constexpr auto kMax = std::numeric_limits<T>::max();
        const auto outside = [&] {
            Fail(value_.dump() + " is outside " + std::to_string(kMin) + ".." +
                 std::to_string(kMax));
        };
        // The parser stores non-negative literals as unsigned. They are compared as uint64_t,
        // since a value above the int64_t maximum would turn negative if it were fetched as
        // signed.
        if (value_.is_number_unsigned()) {
            const auto number = value_.get<uint64_t>();
            if (number > static_cast<uint64_t>(kMax)) outside();
            return static_cast<T>(number);
        }
        const auto number = value_.get<int64_t>();
        // Negative numbers are compared as signed with the minimum, others as unsigned with the
        // maximum, so no comparison mixes signs. -40000 read as int16_t fails because it lies
        // below -32768.
        if (number < 0 ? std::is_unsigned_v<T> || number < static_cast<int64_t>(kMin)
                       : static_cast<uint64_t>(number) > static_cast<uint64_t>(kMax))
            outside();
        return static_cast<T>(number);
    }

    // Runs `make`, giving an Error without a path this node's path.
    template <class F>
    auto Within(F make) const {
        try {
            return make();
        } catch (const Error &error) {
            // An error that already has a path keeps it, for instance one raised by node.String()
            // inside the callback. Only helpers that know nothing of the JSON, such as ParseHex,
            // need the path added.
            if (!error.path().empty()) throw;
            throw Error(path_, error.what());
        }
    }

private:
    const json &value_;
    std::string path_;
};

// An absent key leaves the field empty, so an explicit 0 stays distinct from "not given". T is
// deduced from the field and sets the accepted range.
template <class T>
void ReadOptional(const Node &node, const char *key, std::optional<T> &field) {
    if (node.Has(key)) field = node.At(key).Integer<T>();
}

// An absent key leaves the field's default in place; the range check follows the field's own type.
template <class T>
void ReadInteger(const Node &node, const char *key, T &field) {
    if (node.Has(key)) field = node.At(key).Integer<T>();
}

void ReadString(const Node &node, const char *key, std::string &field) {
    if (node.Has(key)) field = node.At(key).String();
}

void ReadBool(const Node &node, const char *key, bool &field) {
    if (node.Has(key)) field = node.At(key).Bool();
}

// A value that is not a string fails in String() with its path; malformed digits fail in ParseHex
// and get the path from Within.
std::vector<uint8_t> HexOf(const Node &node) {
    const std::string hex = node.String();
    return node.Within([&] { return ParseHex(hex); });
}

Settings ParseSettings(const Node &node) {
    node.ExpectKeys({"datePicture", "dateSettings", "timePicture", "currencyParam", "encoding",
                     "currencyDecimals"});
    Settings settings;
    ReadString(node, "datePicture", settings.datePicture);
    ReadString(node, "timePicture", settings.timePicture);
    ReadString(node, "encoding", settings.encoding);
    ReadInteger(node, "currencyParam", settings.currencyParam);
    ReadInteger(node, "currencyDecimals", settings.currencyDecimals);
    // At() needs the key to be present, so the default in Settings must itself lie in 0 to 15;
    // otherwise the user would be told of a missing key.
    if (settings.currencyDecimals < 0 || settings.currencyDecimals > 15)
        node.At("currencyDecimals").Fail("expected 0 to 15 decimals");
    if (node.Has("dateSettings")) {
        const Node bytes = node.At("dateSettings");
        // The count must match exactly, so the loop below either fills the whole array or does not
        // run. Each element is then limited to 0..255 by its type.
        if (bytes.Array().size() != settings.dateSettings.size())
            bytes.Fail("expected three bytes (offsets 57, 59 and 61)");
        for (size_t i = 0; i < settings.dateSettings.size(); ++i)
            settings.dateSettings[i] = bytes.At(i).Integer<uint8_t>();
    }
    return settings;
}

HeaderOverrides ParseHeader(const Node &node) {
    node.ExpectKeys({"settingsPos", "tableCatalogStart", "columnCatalogStart", "tableCount"});
    HeaderOverrides header;
    ReadOptional(node, "settingsPos", header.settingsPos);
    ReadOptional(node, "tableCatalogStart", header.tableCatalogStart);
    ReadOptional(node, "columnCatalogStart", header.columnCatalogStart);
    ReadOptional(node, "tableCount", header.tableCount);
    return header;
}

ColumnType ParseColumnType(const Node &node) {
    const std::string name = node.String();
    // The accepted words are whatever ColumnTypeName returns for the codes in this range. A type
    // added inside the range is recognised here at once, but the list in the message and the
    // switch in ParseCell need it too.
    for (int code = RB_TYPE_INTEGER; code <= RB_TYPE_NOTE; ++code) {
        const auto type = static_cast<ColumnType>(code);
        if (name == ColumnTypeName(type)) return type;
    }
    node.Fail("unknown column type \"" + name +
              "\" (integer, real, text, date, time, currency, double, note)");
}

Column ParseColumn(const Node &node) {
    node.ExpectKeys({"name", "type", "length", "typeCode"});
    Column column;
    column.name = node.At("name").String();
    column.type = ParseColumnType(node.At("type"));
    ReadInteger(node, "length", column.length);
    ReadOptional(node, "typeCode", column.typeCode);
    // An explicit typeCode lifts the demand for a length, so a description can set the stored type
    // by hand.
    if (column.type == ColumnType::Text && column.length == 0 && !column.typeCode)
        node.Fail("a text column needs a length");
    return column;
}

// A real or double: a JSON number, or "nan", "inf", "-inf".
double ParseNumber(const Node &node) {
    // JSON has no literals for these special values, hence the strings. The match is exact and
    // case-sensitive: "NaN" is refused.
    if (node.value().is_number()) return node.value().get<double>();
    if (node.value().is_string()) {
        const std::string text = node.value().get<std::string>();
        if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
        if (text == "inf") return std::numeric_limits<double>::infinity();
        if (text == "-inf") return -std::numeric_limits<double>::infinity();
    }
    node.Fail("expected a number, \"nan\", \"inf\" or \"-inf\"");
}

// An amount with a fraction must be a string. The JSON number 1234.56 would already have been
// rounded to binary by the parser, so it is refused rather than converted.
Money ParseMoney(const Node &node, int decimals) {
    if (node.value().is_string()) {
        const std::string text = node.value().get<std::string>();
        return node.Within([&] { return Money::FromDecimal(text, decimals); });
    }
    // The integer is turned back into its decimal text, so both forms go through the same parser
    // and are scaled by `decimals` in the same way.
    if (node.value().is_number_integer())
        return node.Within([&] { return Money::FromDecimal(node.value().dump(), decimals); });
    node.Fail("expected an amount such as \"-1234.56\" or a whole number");
}

// Null and {"hex": ...} are handled before the type is looked at, so they work in a column of any
// type. Every other form must suit the column's type.
Value ParseCell(const Node &node, ColumnType type, int decimals) {
    const json &value = node.value();
    if (value.is_null()) return Null{};
    if (value.is_object()) {
        node.ExpectKeys({"hex"});
        return Raw{HexOf(node.At("hex"))};
    }
    switch (type) {
    case ColumnType::Integer:
        return node.Integer<int64_t>();
    case ColumnType::Real:
    case ColumnType::Double:
        return ParseNumber(node);
    case ColumnType::Text:
    case ColumnType::Note:
        return node.String();
    case ColumnType::Date:
        // Dates and times take either the number itself, checked only against the range of its
        // integer type, or ISO text that FromIso parses.
        if (value.is_number_integer()) return Date{node.Integer<int32_t>()};
        return node.Within([&] { return Date::FromIso(node.String()); });
    case ColumnType::Time:
        if (value.is_number_integer()) return Time{node.Integer<uint32_t>()};
        return node.Within([&] { return Time::FromIso(node.String()); });
    case ColumnType::Currency:
        return ParseMoney(node, decimals);
    // A column of this type can still hold null or hex cells, which have returned above; a plain
    // value has no known encoding.
    case ColumnType::Other:
        break;
    }
    node.Fail("unknown column type");
}

// Cells as an array in column order, or an object keyed by column name (missing ones null).
std::vector<Value> ParseCells(const Node &node, const std::vector<Column> &columns, int decimals) {
    // Both forms yield exactly one cell per column, in column order, so a cell and its column
    // share an index.
    std::vector<Value> cells;
    if (node.value().is_array()) {
        if (node.value().size() != columns.size())
            node.Fail(std::to_string(node.value().size()) + " cells for " +
                      std::to_string(columns.size()) + " columns");
        for (size_t i = 0; i < columns.size(); ++i)
            cells.push_back(ParseCell(node.At(i), columns[i].type, decimals));
        return cells;
    }
    if (!node.value().is_object()) node.Fail("expected an array or an object of cells");
    // Names are checked in a pass of their own, because the loop over the columns below would
    // silently skip a misspelt key. Unlike ExpectKeys, this check accepts "comment" only if a
    // column has that name.
    for (const auto &item : node.value().items()) {
        bool known = false;
        for (const Column &column : columns) known = known || column.name == item.key();
        if (!known) node.Fail("no column \"" + item.key() + "\"");
    }
    for (const Column &column : columns)
        cells.push_back(node.Has(column.name.c_str())
                            ? ParseCell(node.At(column.name.c_str()), column.type, decimals)
                            : Value{Null{}});
    return cells;
}

// A bare array is shorthand for a live record with only cells. The object form adds the overrides.
Record ParseRecord(const Node &node, const std::vector<Column> &columns, int decimals) {
    Record record;
    if (node.value().is_array()) {
        // Named like the cells of the object form, so that parser and writer agree.
        record.cells = ParseCells(Node(node.value(), node.path() + ".cells"), columns, decimals);
        return record;
    }
    node.ExpectKeys({"cells", "dead", "length", "link", "oddLink", "tail"});
    ReadBool(node, "dead", record.dead);
    // One comparison catches both mistakes: dead with cells (true == true) and live without cells
    // (false == false). The two valid combinations differ.
    if (record.dead == node.Has("cells"))
        node.Fail(record.dead ? "a dead slot has no cells" : "a record needs \"cells\"");
    if (!record.dead) record.cells = ParseCells(node.At("cells"), columns, decimals);
    ReadOptional(node, "length", record.length);
    ReadOptional(node, "link", record.link);
    ReadBool(node, "oddLink", record.oddLink);
    if (node.Has("tail")) record.tail = HexOf(node.At("tail"));
    return record;
}

Table ParseTable(const Node &node, int decimals) {
    node.ExpectKeys({"name", "system", "passedOver", "columns", "records", "recordCount",
                     "columnCount", "firstRecordPos", "firstColumn"});
    Table table;
    ReadString(node, "name", table.name);
    ReadBool(node, "system", table.system);
    ReadBool(node, "passedOver", table.passedOver);
    // Only a system table may go without a name, so "system" has to be read before this test.
    if (table.name.empty() && !table.system) node.Fail("a table needs a \"name\"");
    if (node.Has("columns")) {
        const Node columns = node.At("columns");
        for (size_t i = 0; i < columns.Array().size(); ++i)
            table.columns.push_back(ParseColumn(columns.At(i)));
    }
    // Records come after the columns, whatever the order of the keys in the JSON, because each
    // cell is parsed by its column's type.
    if (node.Has("records")) {
        const Node records = node.At("records");
        for (size_t i = 0; i < records.Array().size(); ++i)
            table.records.push_back(ParseRecord(records.At(i), table.columns, decimals));
    }
    ReadOptional(node, "recordCount", table.recordCount);
    ReadOptional(node, "columnCount", table.columnCount);
    ReadOptional(node, "firstRecordPos", table.firstRecordPos);
    ReadOptional(node, "firstColumn", table.firstColumn);
    return table;
}

Patch ParsePatch(const Node &node) {
    node.ExpectKeys({"file", "offset", "hex"});
    Patch patch;
    const std::string file = node.At("file").String();
    // With other names refused here, the next step may take anything but "schema" to mean the data
    // file.
    if (file != "schema" && file != "data") node.At("file").Fail("expected \"schema\" or \"data\"");
    patch.file = file == "schema" ? FileKind::Schema : FileKind::Data;
    patch.offset = node.At("offset").Integer<uint32_t>();
    patch.bytes = HexOf(node.At("hex"));
    return patch;
}

}  // namespace

Database ParseDescription(const json &description) {
    const Node root(description, "");
    // Checked before ExpectKeys, whose message would carry an empty path and say only that an
    // object was expected.
    if (!description.is_object()) throw Error("", "a description is a JSON object");
    root.ExpectKeys({"name", "settings", "header", "dataStart", "tables", "patches"});
    Database database;
    database.name = root.At("name").String();
    // Settings must be read before the tables: currencyDecimals decides how every currency amount
    // is scaled.
    if (root.Has("settings")) database.settings = ParseSettings(root.At("settings"));
    if (root.Has("header")) database.header = ParseHeader(root.At("header"));
    ReadInteger(root, "dataStart", database.dataStart);
    const Node tables = root.At("tables");
    for (size_t i = 0; i < tables.Array().size(); ++i)
        database.tables.push_back(ParseTable(tables.At(i), database.settings.currencyDecimals));
    // Patches keep their order from the description.
    if (root.Has("patches")) {
        const Node patches = root.At("patches");
        for (size_t i = 0; i < patches.Array().size(); ++i)
            database.patches.push_back(ParsePatch(patches.At(i)));
    }
    return database;
}

Database ParseDescriptionFile(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error(file.string(), "cannot read the file");
    json description;
    // Only the parsing is guarded. Syntax errors name the file, while errors found later in
    // ParseDescription carry a JSON path and pass through untouched.
    try {
        description = json::parse(in);
    } catch (const json::parse_error &error) {
        throw Error(file.string(), std::string("invalid JSON: ") + error.what());
    }
    return ParseDescription(description);
}

}  // namespace rbmake
