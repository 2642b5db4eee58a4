// Writes the benchmark's peer rows (the canonical CSV of peer_rows.py: id, name, price,
// amount, day, at, cost, memo) as an RBase database through rbmake_lib, in tables of 50,000
// records: integer, text 20, real, double, date, time, currency and note. An empty field is
// null, a quoted empty field an empty text. An amount of -0.01 is stored as the currency null
// marker and so is written as null; the count of them is printed.
//
//     peer_csv_to_rbase TABLE.csv OUTDIR [NAME]      (NAME defaults to PEER)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "rbmake.h"

namespace {

constexpr size_t kTableSize = 50000;
constexpr size_t kFields = 8;

struct Field {
    std::string text;
    bool quoted = false;
};

// Splits one CSV line (no line breaks inside fields) into its fields.
bool SplitLine(const std::string &line, std::vector<Field> &fields) {
    fields.assign(1, Field{});
    bool inQuotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        Field &field = fields.back();
        if (inQuotes) {
            if (c != '"') {
                field.text += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                field.text += '"';
                ++i;
            } else {
                inQuotes = false;
            }
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '"') {
            inQuotes = true;
            field.quoted = true;
        } else {
            field.text += c;
        }
    }
    return !inQuotes && fields.size() == kFields;
}

bool IsNull(const Field &field) { return field.text.empty() && !field.quoted; }

// Null for an empty field, otherwise what `make` makes of the field's text.
template <typename Make>
rbmake::Value ValueOf(const Field &field, Make make) {
    rbmake::Value value;
    if (!IsNull(field)) value = make(field.text);
    return value;
}

// The cost, or null for -0.01, which the format stores as its null marker; counts those.
rbmake::Value CostOf(const Field &field, uint64_t &minusOneUnits) {
    rbmake::Value value =
        ValueOf(field, [](const std::string &t) { return rbmake::Money::FromDecimal(t, 2); });
    const auto *money = std::get_if<rbmake::Money>(&value);
    if (!money || money->units != -1) return value;
    ++minusOneUnits;
    return rbmake::Null{};
}

std::vector<rbmake::Value> Cells(const std::vector<Field> &f, uint64_t &minusOneUnits) {
    auto text = [](const std::string &t) { return t; };
    auto number = [](const std::string &t) { return std::stod(t); };
    std::vector<rbmake::Value> cells;
    cells.reserve(kFields);
    cells.emplace_back(int64_t{std::stoll(f[0].text)});
    cells.push_back(ValueOf(f[1], text));
    cells.push_back(ValueOf(f[2], number));
    cells.push_back(ValueOf(f[3], number));
    cells.push_back(ValueOf(f[4], [](const std::string &t) { return rbmake::Date::FromIso(t); }));
    cells.push_back(ValueOf(f[5], [](const std::string &t) { return rbmake::Time::FromIso(t); }));
    cells.push_back(CostOf(f[6], minusOneUnits));
    cells.push_back(ValueOf(f[7], text));
    return cells;
}

std::vector<rbmake::Column> PeerColumns() {
    using rbmake::ColumnType;
    return {{"ID", ColumnType::Integer},   {"NAME", ColumnType::Text, 20},
            {"PRICE", ColumnType::Real},   {"AMOUNT", ColumnType::Double},
            {"DAY", ColumnType::Date},     {"AT", ColumnType::Time},
            {"COST", ColumnType::Currency}, {"MEMO", ColumnType::Note}};
}

rbmake::Table &NewTable(rbmake::Database &database) {
    char name[16];
    std::snprintf(name, sizeof name, "T%02zu", database.tables.size() + 1);
    rbmake::Table &table = database.tables.emplace_back();
    table.name = name;
    table.columns = PeerColumns();
    table.records.reserve(kTableSize);
    return table;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: peer_csv_to_rbase TABLE.csv OUTDIR [NAME]\n";
        return 2;
    }
    std::ifstream csv(argv[1]);
    if (!csv) {
        std::cerr << "peer_csv_to_rbase: cannot read " << argv[1] << "\n";
        return 1;
    }
    rbmake::Database database;
    database.name = argc == 4 ? argv[3] : "peer";
    std::string line;
    std::getline(csv, line);  // the header
    std::vector<Field> fields;
    uint64_t rows = 0;
    uint64_t minusOneUnits = 0;
    try {
        for (uint64_t number = 2; std::getline(csv, line); ++number) {
            if (!SplitLine(line, fields)) {
                std::cerr << "peer_csv_to_rbase: line " << number << ": not 8 fields\n";
                return 1;
            }
            if (database.tables.empty() || database.tables.back().records.size() == kTableSize)
                NewTable(database);
            database.tables.back().records.push_back(
                rbmake::Record::Live(Cells(fields, minusOneUnits)));
            ++rows;
        }
        rbmake::WriteFiles(rbmake::Build(database), argv[2]);
    } catch (const std::exception &error) {
        std::cerr << "peer_csv_to_rbase: " << error.what() << "\n";
        return 1;
    }
    std::cout << rows << " rows in " << database.tables.size() << " tables written to "
              << argv[2] << "\n";
    if (minusOneUnits > 0)
        std::cout << minusOneUnits
                  << " costs of -0.01 written as null (the currency null marker)\n";
    return 0;
}
