// A database description of one table, WIDE, that declares 250 integer columns C1 to C250
// and holds one record of 1 to 250: more columns than the filter delivers (200), for the
// tests that hold an engine's copy to what the catalog declares.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace rbtest {

inline std::string WideTableDescription() {
    nlohmann::json columns = nlohmann::json::array(), record = nlohmann::json::array();
    for (int i = 1; i <= 250; ++i) {
        columns.push_back({{"name", "C" + std::to_string(i)}, {"type", "integer"}});
        record.push_back(i);
    }
    const nlohmann::json description = {
        {"name", "wide"},
        {"tables", {{{"name", "WIDE"}, {"columns", columns}, {"records", {record}}}}}};
    return description.dump();
}

}  // namespace rbtest
