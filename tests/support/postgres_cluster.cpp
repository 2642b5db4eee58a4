// The throwaway PostgreSQL cluster: initdb into a temporary folder, pg_ctl start with the
// socket in that folder and no TCP listener, psql for the tests' queries, pg_ctl stop and
// removal at the end.
#include "postgres_cluster.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "child_process.h"

namespace rbtest {
namespace {

namespace fs = std::filesystem;

constexpr char kServerUser[] = "postgres";
constexpr char kFieldSeparator[] = "\x1f";
constexpr char kRowSeparator[] = "\x1e";

// The server's programs: pg_config's bindir, else the newest Debian version folder.
fs::path FindBinDir() {
    const ChildResult config = RunChild({"pg_config", "--bindir"});
    if (config.exitCode == 0) {
        fs::path dir = config.out.substr(0, config.out.find('\n'));
        if (fs::exists(dir / "initdb")) return dir;
    }
    fs::path best;
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator("/usr/lib/postgresql", ignored))
        if (fs::exists(entry.path() / "bin" / "initdb") && entry.path() > best) best = entry.path();
    return best.empty() ? fs::path() : best / "bin";
}

std::vector<std::vector<std::string>> SplitRows(const std::string &text) {
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(kRowSeparator, start);
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(start, end - start);
        if (!row.empty() && row.back() == '\n' && end == text.size()) row.pop_back();
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t at; (at = row.find(kFieldSeparator, from)) != std::string::npos; from = at + 1)
            fields.push_back(row.substr(from, at - from));
        fields.push_back(row.substr(from));
        rows.push_back(fields);
        start = end + 1;
    }
    return rows;
}

}  // namespace

std::unique_ptr<PostgresCluster> PostgresCluster::Start(std::string &whyNot,
                                                        const ClusterOptions &options) {
    std::unique_ptr<PostgresCluster> cluster(new PostgresCluster);
    if (!cluster->Launch(whyNot, options)) return nullptr;
    return cluster;
}

bool PostgresCluster::Launch(std::string &whyNot, const ClusterOptions &options) {
    binDir_ = options.binDir.empty() ? FindBinDir() : options.binDir;
    if (binDir_.empty()) {
        whyNot = "no PostgreSQL server programs (pg_config --bindir, /usr/lib/postgresql/*/bin)";
        return false;
    }
    std::string pattern = (fs::temp_directory_path() / "rbtest-pg-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        whyNot = "cannot make a temporary folder";
        return false;
    }
    folder_ = pattern;
    asPostgresUser_ = geteuid() == 0;
    if (asPostgresUser_) {
        const passwd *user = getpwnam(kServerUser);
        if (user == nullptr || chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
            whyNot = "running as root, but there is no user 'postgres' to own the cluster";
            return false;
        }
    }
    ChildOptions inFolder;
    inFolder.directory = folder_;
    const auto server = [&](std::vector<std::string> argv, const ChildOptions &child) {
        if (asPostgresUser_) argv.insert(argv.begin(), {"runuser", "-u", kServerUser, "--"});
        return RunChild(argv, child);
    };
    const fs::path data = folder_ / "data";
    const ChildResult init = server({(binDir_ / "initdb").string(), "-D", data.string(), "-U", role_,
                                     "--auth=trust", "--encoding=UTF8", "--locale=C.UTF-8"},
                                    inFolder);
    if (init.exitCode != 0) {
        whyNot = "initdb failed: " + init.err;
        return false;
    }
    port_ = 5432;
    const std::string serverOptions = "-k " + folder_.string() +
                                      " -c listen_addresses='' -p " + std::to_string(port_) +
                                      " -c fsync=off";
    ChildOptions withEnvironment = inFolder;
    withEnvironment.environment = options.environment;
    const ChildResult start = server({(binDir_ / "pg_ctl").string(), "-D", data.string(), "-o",
                                      serverOptions, "-l", logFile().string(), "-w", "start"},
                                     withEnvironment);
    if (start.exitCode != 0) {
        whyNot = "the server did not start: " + start.err + start.out;
        return false;
    }
    running_ = true;
    return true;
}

PostgresCluster::~PostgresCluster() {
    if (running_) {
        std::vector<std::string> argv = {(binDir_ / "pg_ctl").string(), "-D",
                                         (folder_ / "data").string(), "-m", "immediate", "-w", "stop"};
        if (asPostgresUser_) argv.insert(argv.begin(), {"runuser", "-u", kServerUser, "--"});
        ChildOptions inFolder;
        inFolder.directory = folder_;
        RunChild(argv, inFolder);
    }
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

std::string PostgresCluster::Uri(const std::string &database) const {
    // The socket folder goes in the query, percent-encoding not needed for mkdtemp's names.
    return "postgresql://" + role_ + "@/" + database + "?host=" + folder_.string() +
           "&port=" + std::to_string(port_);
}

PostgresCluster::Result PostgresCluster::Psql(const std::vector<std::string> &arguments,
                                              const std::string &input) const {
    std::vector<std::string> argv = {(binDir_ / "psql").string(), "-X", "-q", "-v",
                                     "ON_ERROR_STOP=1", "-d", Uri()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildOptions withInput;
    withInput.input = input;
    const ChildResult run = RunChild(argv, withInput);
    return {run.exitCode, run.out, run.err};
}

std::vector<std::vector<std::string>> PostgresCluster::Query(const std::string &sql) const {
    const Result result = Psql({"-A", "-t", "-F", kFieldSeparator, "-R", kRowSeparator, "-c", sql});
    if (result.exitCode != 0) {
        ADD_FAILURE() << "psql failed on: " << sql << "\n" << result.err;
        return {};
    }
    return SplitRows(result.out);
}

std::unique_ptr<PostgresCluster> PostgresTest::cluster_;
std::string PostgresTest::whyNot_;

void PostgresTest::SetUpTestSuite() { cluster_ = PostgresCluster::Start(whyNot_); }

void PostgresTest::TearDownTestSuite() { cluster_.reset(); }

void PostgresTest::SetUp() {
    if (cluster_) return;
    const char *ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "PostgreSQL cannot start: " << whyNot_;
    GTEST_SKIP() << "PostgreSQL cannot start: " << whyNot_;
}

}  // namespace rbtest
