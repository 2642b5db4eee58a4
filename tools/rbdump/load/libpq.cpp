// Loading libpq by its shared-object name, as the dynamic linker would have at start.
#include "libpq.h"

#include <dlfcn.h>

#include <string>

#include "../failure.h"

namespace rbdump {

namespace {

// Opens the client library at run time and fills a table of function pointers from it. LoadLibpq
// runs Load once and hands out the same table after that. A failed open or lookup ends in
// FailToLoad, which does not return, so callers never receive a partly filled table.
constexpr const char *kLibpqName = "libpq.so.5";

[[noreturn]] void FailToLoad(const std::string &what) {
    Fail(ExitCode::kLibrary, std::string("load needs the PostgreSQL client library ") +
                                 kLibpqName + " (Debian package libpq5): " + what);
}

// The cast takes its type from the slot, so nothing checks that name and slot belong together; a
// mismatch would call a function with the wrong signature.
template <typename Function>
void Resolve(void *handle, const char *name, Function &slot) {
    slot = reinterpret_cast<Function>(dlsym(handle, name));
    if (slot == nullptr) FailToLoad(std::string("it has no function ") + name);
}

Libpq Load() {
    // RTLD_NOW makes unresolved functions fail here instead of during a load, and RTLD_LOCAL keeps
    // the library's symbols from later loaded ones.
    void *handle = dlopen(kLibpqName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror may return null, from which a std::string must not be built.
        const char *reason = dlerror();
        FailToLoad(reason != nullptr ? reason : "it cannot be loaded");
    }
    // Slots start null, so a member added to Libpq needs its own Resolve below.
    Libpq pq{};
    Resolve(handle, "PQconnectdb", pq.connectdb);
    Resolve(handle, "PQstatus", pq.status);
    Resolve(handle, "PQpass", pq.pass);
    Resolve(handle, "PQerrorMessage", pq.errorMessage);
    Resolve(handle, "PQfinish", pq.finish);
    Resolve(handle, "PQexec", pq.exec);
    Resolve(handle, "PQexecParams", pq.execParams);
    Resolve(handle, "PQgetResult", pq.getResult);
    Resolve(handle, "PQresultStatus", pq.resultStatus);
    Resolve(handle, "PQresultErrorField", pq.resultErrorField);
    Resolve(handle, "PQresultErrorMessage", pq.resultErrorMessage);
    Resolve(handle, "PQntuples", pq.ntuples);
    Resolve(handle, "PQgetvalue", pq.getvalue);
    Resolve(handle, "PQclear", pq.clear);
    Resolve(handle, "PQescapeIdentifier", pq.escapeIdentifier);
    Resolve(handle, "PQescapeLiteral", pq.escapeLiteral);
    Resolve(handle, "PQfreemem", pq.freemem);
    Resolve(handle, "PQputCopyData", pq.putCopyData);
    Resolve(handle, "PQputCopyEnd", pq.putCopyEnd);
    return pq;
}

}  // namespace

const Libpq &LoadLibpq() {
    // The library stays loaded for the run: connections may close as late as exit.
    static const Libpq pq = Load();
    return pq;
}

}  // namespace rbdump
