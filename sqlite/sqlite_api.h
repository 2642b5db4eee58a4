// SQLite's interface as a loadable extension sees it: every sqlite3_ call goes through the
// routine table the loading SQLite hands to the entry point (extension.cpp keeps it), so the
// extension runs inside any program's SQLite, linked in or shared.
#pragma once

#include <sqlite3ext.h>

SQLITE_EXTENSION_INIT3
