// The hostile databases that every front end is held to: each example database, files cut
// short and bytes overwritten in each (with a fixed seed), and the regression inputs of
// fuzz_database. rbdump's hostile test exports each of them in every format; the foreign
// data wrapper's test imports and scans each of them in a server.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rbtest {

struct HostileDatabase {
    std::string name;  // the example or input, and the variant: "shop/data-half"
    std::vector<uint8_t> schema;
    std::vector<uint8_t> data;
};

// All of them, made once.
const std::vector<HostileDatabase> &HostileDatabases();

// Writes the database's files into `folder` (made when missing) as HOSTILE1.RBF and
// HOSTILE2.RBF; returns the data file.
std::filesystem::path WriteHostileDatabase(const HostileDatabase &db,
                                           const std::filesystem::path &folder);

std::vector<uint8_t> ReadBytes(const std::filesystem::path &file);
// The regular files in `dir` (with `extension`, when given), sorted; none when it is no folder.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path &dir,
                                           const std::string &extension = "");

}  // namespace rbtest
