// The names of a database's own system tables as the catalog stores them (8 characters,
// blank-padded). The filter never shows these tables; the host kit and the database writer
// take them from the same list.
#ifndef RBFILTER_SYSTEM_TABLES_HPP
#define RBFILTER_SYSTEM_TABLES_HPP

#include <cstddef>
#include <cstring>

namespace rbfilter {

inline constexpr size_t kStoredNameSize = 8;

inline constexpr char kSystemTableNames[][kStoredNameSize + 1] = {
    "VIEWS   ", "VIEWCOND", "COMPCOLS", "RULES   ", "FORMS   ", "REPORTS ", "SYSCOMP ",
    "SYSFORM ", "SYSINFO ", "SYSLABEL", "SYSREP  ", "SYSRULES", "SYSVIEWS", "SYSLO   ",
};

// True when the 8 stored name bytes at `name` are a system table's, byte for byte (upper and
// lower case differ).
inline bool IsSystemTableName(const void *name) {
    for (const auto &systemName : kSystemTableNames)
        if (std::memcmp(name, systemName, kStoredNameSize) == 0) return true;
    return false;
}

}  // namespace rbfilter

#endif
