// The databases a connection has open, and the scans' notes.
#include "lending.h"

#include <filesystem>

#include <rbhost/open.h>

namespace rbsqlite {

namespace {

// Opens each database once per connection and keeps what the last finished scan of each table met.
// Open hands out shared ownership while its map holds only weak references, so a database goes
// when its last holder lets go. Notes are written and read under one key, the data file's absolute
// path with the table's name, and they outlast the database. One mutex guards both maps.
std::string AbsolutePath(const std::string &path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

std::pair<std::string, std::string> ScanKey(const rbhost::Database &database,
                                            const std::string &table) {
    return {AbsolutePath(database.paths().dataFile), table};
}

}  // namespace

std::shared_ptr<const rbhost::Database> Lending::Open(const std::string &path,
                                                      const std::string &encoding) {
    const std::pair<std::string, std::string> key{AbsolutePath(path), encoding};
    std::lock_guard<std::mutex> lock(mutex_);
    // An entry can outlive its database: lock() then gives null and the code below opens it
    // afresh.
    if (auto found = open_.find(key); found != open_.end())
        if (std::shared_ptr<const rbhost::Database> database = found->second.lock())
            return database;
    rbhost::OpenOptions options;
    options.encoding = encoding;
    std::shared_ptr<const rbhost::Database> database(
        new rbhost::Database(rbhost::Open(path, options)));
    // Nothing removes an entry when its database goes, so each new opening sweeps out the expired
    // ones.
    for (auto entry = open_.begin(); entry != open_.end();)
        entry = entry->second.expired() ? open_.erase(entry) : std::next(entry);
    open_[key] = database;
    return database;
}

void Lending::NoteScan(const rbhost::Database &database, const std::string &table,
                       ScanNote note) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later scan's note replaces the earlier one.
    scans_[ScanKey(database, table)] = std::move(note);
}

std::optional<ScanNote> Lending::ScanOf(const rbhost::Database &database,
                                        const std::string &table) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = scans_.find(ScanKey(database, table));
    if (found == scans_.end()) return std::nullopt;
    return found->second;
}

}  // namespace rbsqlite
