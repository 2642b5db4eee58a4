// The throwaway PostgreSQL cluster: initdb into a temporary folder, pg_ctl start with the
// socket in that folder and no TCP listener, psql for the tests' queries, pg_ctl stop and
// removal at the end.
#include "postgres_cluster.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "child_process.h"

namespace rbtest {
namespace {

namespace fs = std::filesystem;

// This is the operating system account for chown and runuser; the role inside the database is
// role_, a separate name.
constexpr char kServerUser[] = "postgres";
// Query passes these two to psql and SplitRows cuts at the same two, so both sides must change
// together.
constexpr char kFieldSeparator[] = "\x1f";
constexpr char kRowSeparator[] = "\x1e";

// The server's programs: pg_config's bindir, else the newest Debian version folder.
fs::path FindBinDir() {
    const ChildResult config = RunChild({"pg_config", "--bindir"});
    if (config.exitCode == 0) {
        fs::path dir = config.out.substr(0, config.out.find('\n'));
        // pg_config can be installed without the server, so its folder counts only if initdb is
        // there; otherwise the search goes on below.
        if (fs::exists(dir / "initdb")) return dir;
    }
    fs::path best;
    std::error_code ignored;
    // With the error code passed in, a missing folder gives an empty range instead of an
    // exception.
    for (const auto &entry : fs::directory_iterator("/usr/lib/postgresql", ignored))
        if (fs::exists(entry.path() / "bin" / "initdb") && entry.path() > best) best = entry.path();
    return best.empty() ? fs::path() : best / "bin";
}

// Cuts psql's output into rows and fields. With | for the field and ^ for the row separator,
// "1|a^2|" plus a newline gives {"1","a"} and {"2",""}; empty text gives no rows.
std::vector<std::vector<std::string>> SplitRows(const std::string &text) {
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(kRowSeparator, start);
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(start, end - start);
        // psql ends its output with one newline. Just that one goes, and only from the last row,
        // since any other newline belongs to a value.
        if (!row.empty() && row.back() == '\n' && end == text.size()) row.pop_back();
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t at; (at = row.find(kFieldSeparator, from)) != std::string::npos; from = at + 1)
            fields.push_back(row.substr(from, at - from));
        // What follows the last separator is a field too, so even an empty row yields one empty
        // field.
        fields.push_back(row.substr(from));
        rows.push_back(fields);
        start = end + 1;
    }
    return rows;
}

// The first line a program prints for --version ("initdb (PostgreSQL) 15.x").
std::string VersionOf(const fs::path &program) {
    const ChildResult run = RunChild({program.string(), "--version"});
    return run.exitCode == 0 ? run.out.substr(0, run.out.find('\n')) : std::string();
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
    const fs::path data = folder_ / "data";
    if (!MakeDataFolder(data, whyNot)) return false;
    port_ = 5432;
    const std::string serverOptions = "-k " + folder_.string() +
                                      " -c listen_addresses='' -p " + std::to_string(port_) +
                                      " -c fsync=off";
    const ChildResult start =
        RunAsServerUser({(binDir_ / "pg_ctl").string(), "-D", data.string(), "-o", serverOptions,
                         "-l", logFile().string(), "-w", "start"},
                        options.environment);
    if (start.exitCode != 0) {
        whyNot = "the server did not start: " + start.err + start.out;
        return false;
    }
    running_ = true;
    return true;
}

// initdb takes a second of CPU and every test that needs a server starts one, so the first
// cluster of a build keeps its fresh data folder as a template (one per server version, made
// under a temporary name and renamed whole, so that clusters starting at once never see half
// a template) and every cluster copies it. Copies of one initdb are as fresh as their own.
// The copies keep owner and modes (cp -a), so run as root the data stays the server user's.
bool PostgresCluster::MakeDataFolder(const fs::path &data, std::string &whyNot) const {
    const std::string version = VersionOf(binDir_ / "initdb");
    if (version.empty()) {
        whyNot = "initdb --version failed in " + binDir_.string();
        return false;
    }
    const fs::path templates = RBTEST_POSTGRES_TEMPLATES;
    const fs::path ready = templates / std::to_string(std::hash<std::string>{}(version + role_));
    std::error_code ignored;
    if (!fs::exists(ready / "PG_VERSION")) {
        if (!RunInitdb(data, whyNot)) return false;
        fs::create_directories(templates, ignored);
        const fs::path scratch = templates / (folder_.filename().string() + ".part");
        if (RunChild({"cp", "-a", data.string(), scratch.string()}).exitCode == 0) {
            fs::rename(scratch, ready, ignored);  // another cluster's template may be there
            fs::remove_all(scratch, ignored);
        }
        return true;
    }
    const ChildResult copy = RunChild({"cp", "-a", ready.string(), data.string()});
    if (copy.exitCode != 0) {
        whyNot = "copying the cluster template " + ready.string() + " failed: " + copy.err;
        return false;
    }
    return true;
}

bool PostgresCluster::RunInitdb(const fs::path &data, std::string &whyNot) const {
    const ChildResult init =
        RunAsServerUser({(binDir_ / "initdb").string(), "-D", data.string(), "-U", role_,
                         "--auth=trust", "--encoding=UTF8", "--locale=C.UTF-8"});
    if (init.exitCode != 0) {
        whyNot = "initdb failed: " + init.err;
        return false;
    }
    return true;
}

ChildResult PostgresCluster::RunAsServerUser(std::vector<std::string> argv,
                                             const std::vector<std::string> &environment) const {
    if (asPostgresUser_) argv.insert(argv.begin(), {"runuser", "-u", kServerUser, "--"});
    ChildOptions options;
    options.directory = folder_;
    options.environment = environment;
    return RunChild(argv, options);
}

PostgresCluster::~PostgresCluster() {
    if (running_)
        RunAsServerUser({(binDir_ / "pg_ctl").string(), "-D", (folder_ / "data").string(), "-m",
                         "immediate", "-w", "stop"});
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

// A failed query also answers with no rows, and the failure is not fatal, so callers should check
// the size before they index.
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

// FAIL and GTEST_SKIP both return from here and keep the test body from running, so cluster() is
// not reached with a null pointer.
void PostgresTest::SetUp() {
    if (cluster_) return;
    const char *ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "PostgreSQL cannot start: " << whyNot_;
    GTEST_SKIP() << "PostgreSQL cannot start: " << whyNot_;
}

}  // namespace rbtest
