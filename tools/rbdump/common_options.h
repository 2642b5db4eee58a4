// The options every command takes: the database, the tables chosen in it, how it is opened
// and how many workers read it.
#pragma once

#include <string>
#include <vector>

namespace rbdump {

struct CommonOptions {
    std::string library;             // --library; empty = search beside the executable
    std::string encoding = "CP437";  // the database's code page
    bool quiet = false;
    unsigned jobs = 0;               // --jobs; 0 = one per CPU, at most one per table
    std::string database;             // DB
    std::vector<std::string> tables;  // TABLE...; empty = every user table
};

}  // namespace rbdump
