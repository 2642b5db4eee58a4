// Turns the DB argument (the data file, the schema file, or a folder holding one database)
// into the data file's path and its schema sibling, matching names ignoring case.
#pragma once

#include <string>

namespace rbhost {

struct DatabasePaths {
    std::string dataFile;    // the name with the digit 2; what the filter is opened on
    std::string schemaFile;  // its sibling with the digit 1
};

// Fails with kInvalidArgument (an empty name), kNotFound (no such file, no data file
// beside a schema file), kNotADatabaseName (not a database file name, no database in a
// folder), kAmbiguous (a folder holding several databases) or kSchema (no schema sibling).
DatabasePaths ResolveDatabase(const std::string &argument);

}  // namespace rbhost
