// A throwaway PostgreSQL server for tests that load exports into the real thing: a cluster
// made with initdb (a copy of the build's first one) in a fresh temporary folder, listening
// only on a Unix socket in that folder, with one trusted role; stopped and removed when the
// object goes.
//
// Run as root, the cluster belongs to the `postgres` user (the server refuses to run as
// root) and every server program runs through runuser; as any other user it is that user's.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"

namespace rbtest {

// What a cluster runs: the server's programs and the environment it starts with.
struct ClusterOptions {
    std::filesystem::path binDir;          // empty: pg_config's, else Debian's newest
    std::vector<std::string> environment;  // NAME=VALUE entries for the server
};

class PostgresCluster {
public:
    // Starts a cluster, or answers null and says why in `whyNot` (no server programs, initdb
    // or the server failed).
    static std::unique_ptr<PostgresCluster> Start(std::string &whyNot,
                                                  const ClusterOptions &options = {});
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

    // A libpq connection URI for `database` (default: the role's own database).
    std::string Uri(const std::string &database = "postgres") const;
    const std::filesystem::path &socketDir() const { return folder_; }
    const std::string &role() const { return role_; }
    int port() const { return port_; }
    // The folder of the server's programs (psql, pg_ctl, ...).
    const std::filesystem::path &binDir() const { return binDir_; }
    // The server's log.
    std::filesystem::path logFile() const { return folder_ / "server.log"; }

    struct Result {
        int exitCode = -1;
        std::string out;
        std::string err;
    };
    // Runs psql with `arguments` against the cluster's `postgres` database, with `input` on
    // its standard input; -X -q -v ON_ERROR_STOP=1 come first.
    Result Psql(const std::vector<std::string> &arguments, const std::string &input = "") const;
    // One query's rows, unaligned, fields separated by the unit separator (0x1F) and rows by
    // the record separator (0x1E), so that any text comes back whole. Fails the test when
    // psql fails.
    std::vector<std::vector<std::string>> Query(const std::string &sql) const;

private:
    PostgresCluster() = default;
    bool Launch(std::string &whyNot, const ClusterOptions &options);
    bool MakeDataFolder(const std::filesystem::path &data, std::string &whyNot) const;
    bool RunInitdb(const std::filesystem::path &data, std::string &whyNot) const;
    // Runs a server program in the cluster's folder, through runuser when run as root.
    ChildResult RunAsServerUser(std::vector<std::string> argv,
                                const std::vector<std::string> &environment = {}) const;

    std::filesystem::path binDir_;
    std::filesystem::path folder_;
    std::string role_ = "rbtest";
    int port_ = 0;
    bool asPostgresUser_ = false;
    bool running_ = false;
};

// A test suite that shares one cluster: started before the suite's first test, stopped
// after its last. Where no cluster can start, each test is skipped saying why, except under
// CI=true, where it fails: CI never passes by skipping.
class PostgresTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    static PostgresCluster &cluster() { return *cluster_; }

private:
    static std::unique_ptr<PostgresCluster> cluster_;
    static std::string whyNot_;
};

}  // namespace rbtest
