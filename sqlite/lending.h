// What one SQLite connection lends: the databases its tables are opened on, shared by every
// table and cursor of the same database and code page, and what each table's last full scan
// came to, which rbase_tables shows. The module, rbase_tables and rbase_attach of a
// connection share one Lending; each virtual table holds it for as long as it lives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <rbhost/database.h>

namespace rbsqlite {

// What a scan of a table to its end met.
struct ScanNote {
    uint64_t recordsRead = 0;
    std::vector<std::string> notes;  // damage and values not given as stored, one line each
};

class Lending {
public:
    // The database at `path` in `encoding`, opened once and shared while any table holds
    // it. Throws rbhost::Error with the kit's message.
    std::shared_ptr<const rbhost::Database> Open(const std::string &path,
                                                 const std::string &encoding);

    void NoteScan(const rbhost::Database &database, const std::string &table, ScanNote note);
    std::optional<ScanNote> ScanOf(const rbhost::Database &database,
                                   const std::string &table) const;

private:
    mutable std::mutex mutex_;
    // By absolute path and code page.
    std::map<std::pair<std::string, std::string>, std::weak_ptr<const rbhost::Database>> open_;
    // By the data file's absolute path and the table's name.
    std::map<std::pair<std::string, std::string>, ScanNote> scans_;
};

}  // namespace rbsqlite
