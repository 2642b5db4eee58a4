// Opening a database in one call, and what makes a Database own its parts: the constructor
// that holds the library and the code page, and the cache that shares a loaded library.
#include "rbhost/open.h"

#include <map>
#include <mutex>
#include <utility>

#include "rbhost/database_path.h"

namespace rbhost {

// The borrowing constructor lists the catalog while the arguments keep both parts alive;
// the Database holds them from then on.
Database::Database(std::shared_ptr<const FilterLibrary> library, DatabasePaths paths,
                   std::shared_ptr<const CodePage> codePage)
    : Database(*library, std::move(paths), *codePage) {
    heldLibrary_ = std::move(library);
    heldCodePage_ = std::move(codePage);
}

// Weak entries, so that the cache itself keeps no library loaded. An entry whose load
// failed stays empty and is tried again by the next caller.
std::shared_ptr<const FilterLibrary> SharedLibrary(const std::string &libraryPath,
                                                   const std::string &installedLibDir) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::weak_ptr<const FilterLibrary>>
        loaded;
    const std::lock_guard<std::mutex> lock(mutex);
    std::weak_ptr<const FilterLibrary> &entry = loaded[{libraryPath, installedLibDir}];
    std::shared_ptr<const FilterLibrary> library = entry.lock();
    if (library == nullptr) {
        library = std::make_shared<const FilterLibrary>(libraryPath, installedLibDir);
        entry = library;
    }
    return library;
}

// The order of the checks is the one front ends have always reported in: a code page iconv
// does not know is told before a database that is not there.
Database Open(const std::string &path, const OpenOptions &options) {
    auto codePage = std::make_shared<const CodePage>(options.encoding);
    DatabasePaths paths = ResolveDatabase(path);
    return Database(SharedLibrary(options.libraryPath, options.installedLibDir), std::move(paths),
                    std::move(codePage));
}

}  // namespace rbhost
