// Builders for the databases tests, fuzz seeds and benchmarks describe to rbmake: columns,
// tables of each kind, one-table databases and raw cells. Free of GoogleTest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rbmake.h"

namespace rbtest {

// The name every database made here gets, and the names of its two files.
inline constexpr const char *kDatabaseName = "SHOP";
inline constexpr const char *kDataPath = "SHOP2.RBF";
inline constexpr const char *kSchemaPath = "SHOP1.RBF";

// A column; a length of 0 gives the type's own cell size.
rbmake::Column Col(const std::string &name, rbmake::ColumnType type, int16_t length = 0);
rbmake::Column TextCol(const std::string &name, int16_t length);
rbmake::Column IntegerColumn(std::string name);
// Integer columns named C1, C2, ... Cn.
std::vector<rbmake::Column> NumberedColumns(int count);

// Catalog entries: a user table, a system table, and an entry the filter passes over.
rbmake::Table UserTable(std::string name, std::vector<rbmake::Column> columns = {});
rbmake::Table SystemTable(std::string name);
rbmake::Table PassedOverTable(std::string name, std::vector<rbmake::Column> columns = {});

// The database "SHOP" holding these tables.
rbmake::Database Shop(std::vector<rbmake::Table> tables);
// The database "SHOP" holding one user table "ITEMS".
rbmake::Database OneTable(std::vector<rbmake::Column> columns,
                          std::vector<rbmake::Record> records);

// A live record of one integer cell.
rbmake::Record IntRecord(int64_t value);
// A cell of raw bytes, written as they are ("FF FF FF 7F").
rbmake::Value RawCell(const std::string &hex);
// Bytes written over the built schema file at `offset`.
rbmake::Patch SchemaPatch(uint32_t offset, std::vector<uint8_t> bytes);

}  // namespace rbtest
