// Hostile databases for the tests that feed damaged files to whole programs (rbdump, the
// SQLite extension): every example database with damaged variants of it (files cut short,
// bytes overwritten at seeded places), and the kept fuzz regression inputs. Free of
// GoogleTest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rbtest {

struct HostileDatabase {
    std::string name;
    std::vector<uint8_t> schema;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path &file);
void WriteBytes(const std::filesystem::path &file, const std::vector<uint8_t> &bytes);
// The regular files of `dir` ending in `extension` (all when empty), sorted; none when it
// is no folder.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path &dir,
                                           const std::string &extension = "");

// The examples' descriptions in `examples` (*.json) built with their variants, then the
// fuzz_database inputs in `regressions`.
std::vector<HostileDatabase> HostileDatabases(const std::filesystem::path &examples,
                                              const std::filesystem::path &regressions);

}  // namespace rbtest
