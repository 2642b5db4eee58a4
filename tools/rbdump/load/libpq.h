// libpq, loaded when `rbdump load` first connects instead of when rbdump starts. Linking
// it would bring some twenty libraries (TLS, Kerberos, LDAP) into every run, and resolving
// their symbols costs each command of rbdump several milliseconds before it does anything:
// more than counting a database of a million rows takes.
#pragma once

#include <libpq-fe.h>

namespace rbdump {

// The libpq functions `rbdump load` calls, with libpq's own signatures.
struct Libpq {
    decltype(&PQconnectdb) connectdb;
    decltype(&PQstatus) status;
    decltype(&PQpass) pass;
    decltype(&PQerrorMessage) errorMessage;
    decltype(&PQfinish) finish;
    decltype(&PQexec) exec;
    decltype(&PQexecParams) execParams;
    decltype(&PQgetResult) getResult;
    decltype(&PQresultStatus) resultStatus;
    decltype(&PQresultErrorField) resultErrorField;
    decltype(&PQresultErrorMessage) resultErrorMessage;
    decltype(&PQntuples) ntuples;
    decltype(&PQgetvalue) getvalue;
    decltype(&PQclear) clear;
    decltype(&PQescapeIdentifier) escapeIdentifier;
    decltype(&PQescapeLiteral) escapeLiteral;
    decltype(&PQfreemem) freemem;
    decltype(&PQputCopyData) putCopyData;
    decltype(&PQputCopyEnd) putCopyEnd;
};

// libpq's functions, loaded on the first call (thread-safe) and kept for the run. Fails
// with kLibrary, naming the library and the package that has it, when it cannot be loaded
// or lacks one of them.
const Libpq &LoadLibpq();

}  // namespace rbdump
