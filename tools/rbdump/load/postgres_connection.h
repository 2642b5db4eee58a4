// One libpq connection for `rbdump load`: connects with a URI or key=value string (and the
// PG* environment variables, as psql does), runs statements, quotes identifiers and sends
// COPY data. Every message it makes leaves out the password, whether it came in the URI or
// the environment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct pg_conn;
struct pg_result;

namespace rbdump {

struct Libpq;

// What went wrong on the server side: its message, and for COPY the record the server was
// reading (1-based; 0 when it did not say).
struct ServerError {
    std::string message;
    uint64_t copyRecord = 0;
};

class PostgresConnection {
public:
    // Connects; fails with kConnection naming the target without its password.
    explicit PostgresConnection(const std::string &target);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    // Runs `sql`, a command that returns no rows; on failure answers false and fills `error`.
    bool Run(const std::string &sql, ServerError &error);
    // Runs a query of one text parameter whose answer is one boolean row.
    bool AskBoolean(const std::string &sql, const std::string &parameter, bool &answer,
                    ServerError &error);

    // "name" quoted by libpq for this connection's encoding.
    std::string Identifier(std::string_view name);
    // 'text' as a string literal for this connection.
    std::string Literal(std::string_view text);

    // COPY FROM STDIN: StartCopy() with the statement, Put() the data, then EndCopy().
    bool StartCopy(const std::string &sql, ServerError &error);
    bool Put(const char *data, size_t length, ServerError &error);
    bool EndCopy(ServerError &error);

    const std::string &shownTarget() const { return shownTarget_; }

private:
    // The error of `result` (null: libpq's own message), password scrubbed, on one line.
    ServerError ErrorOf(const pg_result *result) const;
    // Takes the results of a command until there are none; false (and the first error)
    // unless each succeeded.
    bool TakeResults(ServerError &error);
    // Clears `result`; false (and its error) unless its status is `wanted`.
    bool Answer(pg_result *result, int wanted, ServerError &error);
    std::string Message(const char *text) const;

    const Libpq &pq_;
    pg_conn *connection_ = nullptr;
    std::string shownTarget_;
    std::string password_;
};

}  // namespace rbdump
