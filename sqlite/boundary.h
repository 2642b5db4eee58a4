// The edge between SQLite and C++: every method SQLite calls runs its work through Guarded,
// which turns whatever is thrown into an SQLite result code and a message, so that no
// exception crosses into SQLite's C frames.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

#include <rbhost/error.h>

#include "sqlite_api.h"

namespace rbsqlite {

// A failure with the result code it gives SQLite (SQLITE_CORRUPT_VTAB, SQLITE_READONLY...).
class SqliteFailure : public std::runtime_error {
public:
    SqliteFailure(int code, const std::string &message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Replaces *message (SQLite's, freed with sqlite3_free) with `text`.
inline void SetMessage(char **message, const char *text) noexcept {
    if (message == nullptr) return;
    sqlite3_free(*message);
    *message = sqlite3_mprintf("%s", text);
}

// Runs `work` (which returns an SQLite result code); a failure it throws becomes the code
// and *message.
template <typename Work>
int Guarded(char **message, Work &&work) noexcept {
    try {
        return work();
    } catch (const SqliteFailure &failure) {
        SetMessage(message, failure.what());
        return failure.code();
    } catch (const rbhost::Error &error) {
        SetMessage(message, error.what());
        return error.kind() == rbhost::ErrorKind::kRead ? SQLITE_IOERR : SQLITE_ERROR;
    } catch (const std::bad_alloc &) {
        SetMessage(message, "rbase: out of memory");
        return SQLITE_NOMEM;
    } catch (const std::exception &error) {
        SetMessage(message, error.what());
        return SQLITE_ERROR;
    } catch (...) {
        SetMessage(message, "rbase: an unexpected failure");
        return SQLITE_ERROR;
    }
}

}  // namespace rbsqlite
