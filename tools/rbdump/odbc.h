// rbdump odbc: a small SQLite file that lends a database's tables through the SQLite
// extension (one CREATE VIRTUAL TABLE ... USING rbase(...) per user table in its main schema,
// so they outlive every connection), and the odbc.ini lines of a DSN on it for SQLite's ODBC
// driver, which loads the extension itself (LoadExt=).
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "commands.h"

namespace rbdump {

struct OdbcOptions {
    std::string output;     // -o: the SQLite file to write
    std::string dsn;        // --dsn; empty = the database's name
    std::string extension;  // --extension; empty = rbfilter_sqlite.so in rbdump's lib folder
    bool keepDamaged = false;  // --on-damage keep
    ValueOptions values;       // --dates iso|raw, --currency-decimals
};

// The command and its own options; main adds the database and the options it shares.
CLI::App *AddOdbcCommand(CLI::App &app, OdbcOptions &options);

ExitCode RunOdbc(const CommonOptions &common, const OdbcOptions &options);

}  // namespace rbdump
