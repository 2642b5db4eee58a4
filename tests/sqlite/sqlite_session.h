// A connection of the system's SQLite library with the extension loaded, for the driver tests
// (which run under ASan too, where the extension cannot load into sqlite3 or python3): each
// statement's rows as typed text, its result code and SQLite's message.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace rbtest {

// What a statement gave: its rows, each cell "type:value" ("integer:1", "text:Zürich",
// "real:0.1", "null"), and the code it ended with and SQLite's message for it.
struct QueryResult {
    std::vector<std::vector<std::string>> rows;
    int code = SQLITE_OK;
    std::string message;
};

class SqliteSession {
public:
    // An in-memory database (or the file `path`) with the extension loaded.
    explicit SqliteSession(const std::string &path = ":memory:");
    ~SqliteSession();
    SqliteSession(const SqliteSession &) = delete;
    SqliteSession &operator=(const SqliteSession &) = delete;

    QueryResult Query(const std::string &sql);
    // Runs `sql`, every statement of it, and fails the test on an error.
    void Run(const std::string &sql);
    sqlite3 *handle() const { return db_; }

private:
    sqlite3 *db_ = nullptr;
};

// Writes the database `description` (rbmake's JSON form) into `folder`; returns its data file.
std::filesystem::path WriteDatabase(const std::filesystem::path &folder,
                                    const nlohmann::json &description);

// SQL's form of `text` as a string literal.
std::string Literal(const std::string &text);

}  // namespace rbtest
