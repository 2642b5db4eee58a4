// The libpq connection of `rbdump load`.
#include "postgres_connection.h"

#include <cctype>
#include <cstdlib>

#include "../failure.h"
#include "../table_sink.h"
#include "libpq.h"

namespace rbdump {

namespace {

constexpr std::string_view kHidden = "***";
constexpr std::string_view kPasswordKey = "password";
// PQgetResult answers null once a command's results are all taken; a broken connection in
// COPY can answer its COPY state again and again, so the loop that drains it is bounded.
constexpr int kMostResults = 8;

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The value of "password=VALUE" starting at `at` (just past '='): quoted with ' and \, or
// up to the next blank (key=value strings) or '&' (URI parameters).
size_t ValueEnd(const std::string &text, size_t at, bool uri) {
    if (!uri && at < text.size() && text[at] == '\'') {
        for (size_t i = at + 1; i < text.size(); ++i) {
            if (text[i] == '\\') ++i;
            else if (text[i] == '\'') return i + 1;
        }
        return text.size();
    }
    const auto ends = [&](char c) {
        return uri ? c == '&' : std::isspace(static_cast<unsigned char>(c)) != 0;
    };
    size_t end = at;
    while (end < text.size() && !ends(text[end])) ++end;
    return end;
}

// Hides the value of every "password" key, in URI parameters or key=value pairs.
std::string WithoutPasswordValues(std::string text, bool uri) {
    for (size_t from = 0; (from = text.find(kPasswordKey, from)) != std::string::npos;) {
        size_t at = from + kPasswordKey.size();
        while (!uri && at < text.size() && text[at] == ' ') ++at;
        const bool key = from == 0 || text[from - 1] == (uri ? '&' : ' ') ||
                         (uri && text[from - 1] == '?');
        if (!key || at >= text.size() || text[at] != '=') {
            from = at;
            continue;
        }
        ++at;
        while (!uri && at < text.size() && text[at] == ' ') ++at;
        text.replace(at, ValueEnd(text, at, uri) - at, kHidden);
        from = at + kHidden.size();
    }
    return text;
}

bool IsBlankOrControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' || byte == 0x7F;
}

// One line without control characters: libpq breaks its messages into lines and indents
// hints with tabs ("...failed: ...\n\tIs the server running..."). Every run of blanks and
// control characters becomes one space; none is left at either end.
std::string OneLine(const std::string &text) {
    std::string line;
    line.reserve(text.size());
    bool gap = false;
    for (char c : text) {
        if (IsBlankOrControl(c)) {
            gap = !line.empty();
            continue;
        }
        if (gap) line += ' ';
        gap = false;
        line += c;
    }
    return line;
}

// The record of "COPY name, line N" in an error's context; 0 when there is none.
uint64_t CopyRecord(const char *context) {
    if (context == nullptr) return 0;
    constexpr std::string_view kLine = ", line ";
    const std::string_view text(context);
    const size_t at = text.find(kLine);
    if (!StartsWith(text, "COPY ") || at == std::string_view::npos) return 0;
    return std::strtoull(context + at + kLine.size(), nullptr, 10);
}

// `target` with any password removed: the user:password@ of a URI loses ":password", a
// password=... parameter or key=value pair loses its value.
std::string WithoutPassword(const std::string &target) {
    const bool uri = StartsWith(target, "postgresql://") || StartsWith(target, "postgres://");
    if (!uri) return WithoutPasswordValues(target, false);
    std::string shown = target;
    const size_t authority = shown.find("://") + 3;
    const size_t query = shown.find('?');
    const size_t at = shown.rfind('@', query);
    if (at != std::string::npos && at >= authority) {
        const size_t colon = shown.find(':', authority);
        if (colon < at) shown.erase(colon, at - colon);
    }
    return WithoutPasswordValues(shown, true);
}

// `text` with every occurrence of `password` (when not empty) replaced by "***".
std::string Scrubbed(std::string text, const std::string &password) {
    if (password.empty()) return text;
    for (size_t at = 0; (at = text.find(password, at)) != std::string::npos; at += kHidden.size())
        text.replace(at, password.size(), kHidden);
    return text;
}

}  // namespace

PostgresConnection::PostgresConnection(const std::string &target)
    : pq_(LoadLibpq()), shownTarget_(WithoutPassword(target)) {
    connection_ = pq_.connectdb(target.c_str());
    if (connection_ == nullptr) Fail(ExitCode::kConnection, shownTarget_ + ": out of memory");
    if (const char *password = pq_.pass(connection_)) password_ = password;
    if (const char *environment = std::getenv("PGPASSWORD"); password_.empty() && environment)
        password_ = environment;
    if (pq_.status(connection_) != CONNECTION_OK) {
        const std::string message = Message(pq_.errorMessage(connection_));
        pq_.finish(connection_);  // the destructor does not run for a constructor that throws
        Fail(ExitCode::kConnection, "cannot connect to " + shownTarget_ + ": " + message);
    }
}

PostgresConnection::~PostgresConnection() {
    pq_.finish(connection_);
}

std::string PostgresConnection::Message(const char *text) const {
    return OneLine(Scrubbed(text == nullptr ? "" : text, password_));
}

ServerError PostgresConnection::ErrorOf(const pg_result *result) const {
    ServerError error;
    const char *primary = pq_.resultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    const char *detail = pq_.resultErrorField(result, PG_DIAG_MESSAGE_DETAIL);
    error.message = Message(primary != nullptr ? primary : pq_.resultErrorMessage(result));
    if (detail != nullptr) error.message += " (" + Message(detail) + ")";
    error.copyRecord = CopyRecord(pq_.resultErrorField(result, PG_DIAG_CONTEXT));
    if (error.message.empty()) error.message = Message(pq_.errorMessage(connection_));
    if (error.message.empty()) error.message = "the server did not answer";
    return error;
}

bool PostgresConnection::TakeResults(ServerError &error) {
    bool ok = true;
    for (int i = 0; i < kMostResults; ++i) {
        PGresult *result = pq_.getResult(connection_);
        if (result == nullptr) return ok;
        const ExecStatusType status = pq_.resultStatus(result);
        if (ok && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            error = ErrorOf(result);
            ok = false;
        }
        pq_.clear(result);
        if (status == PGRES_COPY_IN) break;
    }
    if (ok) error = ErrorOf(nullptr);  // a COPY state that does not end
    return false;
}

bool PostgresConnection::Answer(pg_result *result, int wanted, ServerError &error) {
    const bool ok =
        result != nullptr && pq_.resultStatus(result) == static_cast<ExecStatusType>(wanted);
    if (!ok) error = ErrorOf(result);
    pq_.clear(result);
    return ok;
}

bool PostgresConnection::Run(const std::string &sql, ServerError &error) {
    return Answer(pq_.exec(connection_, sql.c_str()), PGRES_COMMAND_OK, error);
}

bool PostgresConnection::AskBoolean(const std::string &sql, const std::string &parameter,
                                    bool &answer, ServerError &error) {
    const char *values[1] = {parameter.c_str()};
    PGresult *result =
        pq_.execParams(connection_, sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
    answer = pq_.resultStatus(result) == PGRES_TUPLES_OK && pq_.ntuples(result) == 1 &&
             pq_.getvalue(result, 0, 0)[0] == 't';
    return Answer(result, PGRES_TUPLES_OK, error);
}

std::string PostgresConnection::Identifier(std::string_view name) {
    char *quoted = pq_.escapeIdentifier(connection_, name.data(), name.size());
    if (quoted == nullptr)
        Fail(ExitCode::kOutput, "cannot quote the name " + Escaped(std::string(name)) + ": " +
                                    Message(pq_.errorMessage(connection_)));
    std::string kept(quoted);
    pq_.freemem(quoted);
    return kept;
}

std::string PostgresConnection::Literal(std::string_view text) {
    char *quoted = pq_.escapeLiteral(connection_, text.data(), text.size());
    if (quoted == nullptr)
        Fail(ExitCode::kOutput, "cannot quote a text: " + Message(pq_.errorMessage(connection_)));
    std::string kept(quoted);
    pq_.freemem(quoted);
    return kept;
}

bool PostgresConnection::StartCopy(const std::string &sql, ServerError &error) {
    return Answer(pq_.exec(connection_, sql.c_str()), PGRES_COPY_IN, error);
}

bool PostgresConnection::Put(const char *data, size_t length, ServerError &error) {
    if (pq_.putCopyData(connection_, data, static_cast<int>(length)) == 1) return true;
    TakeResults(error);
    return false;
}

bool PostgresConnection::EndCopy(ServerError &error) {
    if (pq_.putCopyEnd(connection_, nullptr) != 1) {
        TakeResults(error);
        return false;
    }
    return TakeResults(error);
}

}  // namespace rbdump
