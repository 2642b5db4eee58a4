// The database builders.
#include "databases.h"

namespace rbtest {

// Sets name, type and length only; the column's other members, if a test needs them, are for the
// caller to change on the result.
rbmake::Column Col(const std::string &name, rbmake::ColumnType type, int16_t length) {
    rbmake::Column column;
    column.name = name;
    column.type = type;
    column.length = length;
    return column;
}

rbmake::Column TextCol(const std::string &name, int16_t length) {
    return Col(name, rbmake::ColumnType::Text, length);
}

// Passes no length, so Col's default of 0 applies and the cell gets the integer type's own size.
rbmake::Column IntegerColumn(std::string name) {
    return Col(name, rbmake::ColumnType::Integer);
}

std::vector<rbmake::Column> NumberedColumns(int count) {
    std::vector<rbmake::Column> columns;
    // Numbering starts at 1: a count of 3 gives C1, C2, C3, and a count of 0 gives an empty list.
    for (int i = 1; i <= count; ++i) columns.push_back(IntegerColumn("C" + std::to_string(i)));
    return columns;
}

rbmake::Table UserTable(std::string name, std::vector<rbmake::Column> columns) {
    rbmake::Table table;
    table.name = std::move(name);
    table.columns = std::move(columns);
    return table;
}

// Sets no columns; a test that wants some adds them to the returned table.
rbmake::Table SystemTable(std::string name) {
    rbmake::Table table;
    table.name = std::move(name);
    table.system = true;
    return table;
}

rbmake::Table PassedOverTable(std::string name, std::vector<rbmake::Column> columns) {
    // Starts as an ordinary user table, so the entry keeps its name and columns and differs from
    // one only by the flag.
    rbmake::Table table = UserTable(std::move(name), std::move(columns));
    table.passedOver = true;
    return table;
}

rbmake::Database Shop(std::vector<rbmake::Table> tables) {
    rbmake::Database database;
    // The fixed name has to agree with kDataPath and kSchemaPath, which are spelled from it.
    database.name = kDatabaseName;
    database.tables = std::move(tables);
    return database;
}

rbmake::Database OneTable(std::vector<rbmake::Column> columns,
                          std::vector<rbmake::Record> records) {
    rbmake::Table table = UserTable("ITEMS", std::move(columns));
    table.records = std::move(records);
    // The braces build an initializer list, whose elements are const, so the table is moved into
    // the list and then copied into the vector.
    return Shop({std::move(table)});
}

// The inner braces make a list of one cell, so the record fits a table with a single column.
rbmake::Record IntRecord(int64_t value) { return rbmake::Record::Live({value}); }

// The bytes keep their written order: "FF FF FF 7F" becomes four bytes, FF first and 7F last.
rbmake::Value RawCell(const std::string &hex) { return rbmake::Raw{rbmake::ParseHex(hex)}; }

rbmake::Patch SchemaPatch(uint32_t offset, std::vector<uint8_t> bytes) {
    return rbmake::Patch{rbmake::FileKind::Schema, offset, std::move(bytes)};
}

}  // namespace rbtest
