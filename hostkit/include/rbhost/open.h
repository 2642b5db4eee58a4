// Opening a database in one call. Open builds the code page, finds the database's two files,
// loads the filter library (or shares the one already loaded from the same place) and lists
// the catalog; the Database it gives holds all of these, so a front end keeps one object.
//
// Lifetimes: nothing given to Open need outlive the call. The Database owns its paths and its
// code page and shares the loaded library with every other Database opened with the same
// library options; the library is unloaded when the last of them goes. A TableStream refers
// to its Database, which must outlive it. A Database is neither copied nor moved (its streams
// refer to it): Open returns it as a value that is built in place, so hold it as a local, as a
// member initialised from Open, or on the heap with `new Database(Open(...))`.
//
// Threads: Open may run on several threads at once. A Database is read-only once open, so
// any number of threads may share one, each running TableStreams of its own on it; one
// TableStream, and the batches it hands out, belong to one thread at a time.
//
// Currency decimals and date styles are not options of the open: the catalog and the batches
// do not depend on them (a batch holds the packed currency and the Julian day number), so a
// front end passes them to the text forms of value_text.h when it formats a value.
#pragma once

#include <memory>
#include <string>

#include "rbhost/code_page.h"
#include "rbhost/database.h"
#include "rbhost/library.h"

namespace rbhost {

struct OpenOptions {
    std::string encoding = "CP437";  // the database's 8-bit code page, as iconv names it
    std::string libraryPath;         // librbfilter.so to load; empty = search for it
    // Where the search looks besides the executable's folder and its ../lib: a folder
    // relative to the executable's (FilterLibrary's `installedLibDir`).
    std::string installedLibDir = "../lib";
};

// Opens the database named by `path` (a data file, schema file or folder, as ResolveDatabase
// takes it). Checks in this order and fails with the first kind met, with the message of the
// part that fails: kEncoding (CodePage), then ResolveDatabase's kinds, kLibraryMissing or
// kLibraryUnusable (FilterLibrary), then the Database constructor's.
Database Open(const std::string &path, const OpenOptions &options = {});

// The filter library loaded from `libraryPath` (or found by the search when it is empty, with
// `installedLibDir`), shared by every caller asking with the same two strings while one of
// them holds it; loaded anew once none does. Fails as FilterLibrary does.
std::shared_ptr<const FilterLibrary> SharedLibrary(const std::string &libraryPath,
                                                   const std::string &installedLibDir);

}  // namespace rbhost
