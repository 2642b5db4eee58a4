// The driver tests' SQLite connection.
#include "sqlite_session.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "rbmake.h"

namespace rbtest {

// Gives each driver test its own SQLite connection with the extension loaded, and helpers that
// feed it. WriteDatabase puts a database on disk, Literal quotes text for SQL, Run executes setup
// statements, and Query returns a statement's outcome as data, so a test can also expect an error.
// A constructor that throws never reaches the destructor, so a failed extension load closes the
// connection itself, after copying SQLite's message out of the buffer it frees.
SqliteSession::SqliteSession(const std::string &path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_enable_load_extension(db_, 1);
    char *error = nullptr;
    if (sqlite3_load_extension(db_, RBFILTER_SQLITE_PATH, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "?";
        sqlite3_free(error);
        sqlite3_close(db_);
        throw std::runtime_error("cannot load the extension: " + message);
    }
}

SqliteSession::~SqliteSession() { sqlite3_close(db_); }

QueryResult SqliteSession::Query(const std::string &sql) {
    QueryResult result;
    sqlite3_stmt *statement = nullptr;
    result.code = sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
    if (result.code != SQLITE_OK) {
        result.message = sqlite3_errmsg(db_);
        return result;
    }
    // Any code but SQLITE_ROW ends the loop, so rows read before an error stay in the result
    // beside its code.
    while ((result.code = sqlite3_step(statement)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // The type is read before sqlite3_column_text, which may convert the value and leave
            // its type undefined.
            const int type = sqlite3_column_type(statement, i);
            const char *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
            // The byte count is asked for after the text, so it measures the UTF-8 form and keeps
            // embedded zero bytes.
            const std::string value(text != nullptr ? text : "",
                                    static_cast<size_t>(sqlite3_column_bytes(statement, i)));
            switch (type) {
                case SQLITE_INTEGER: row.push_back("integer:" + value); break;
                case SQLITE_FLOAT: row.push_back("real:" + value); break;
                case SQLITE_TEXT: row.push_back("text:" + value); break;
                case SQLITE_BLOB: row.push_back("blob:" + value); break;
                default: row.push_back("null"); break;
            }
        }
        result.rows.push_back(std::move(row));
    }
    // The message must be fetched before sqlite3_finalize.
    if (result.code == SQLITE_DONE) result.code = SQLITE_OK;
    else result.message = sqlite3_errmsg(db_);
    sqlite3_finalize(statement);
    return result;
}

void SqliteSession::Run(const std::string &sql) {
    char *error = nullptr;
    const int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(code, SQLITE_OK) << sql << ": " << (error != nullptr ? error : "");
    sqlite3_free(error);
}

std::filesystem::path WriteDatabase(const std::filesystem::path &folder,
                                    const nlohmann::json &description) {
    const rbmake::BuiltDatabase built = rbmake::Build(rbmake::ParseDescription(description));
    rbmake::WriteFiles(built, folder);
    return folder / rbmake::DataFileName(built.name);
}

std::string Literal(const std::string &text) {
    std::string literal = "'";
    // Doubles each quote: it's becomes 'it''s'.
    for (char c : text) literal += c == '\'' ? "''" : std::string(1, c);
    return literal + "'";
}

}  // namespace rbtest
