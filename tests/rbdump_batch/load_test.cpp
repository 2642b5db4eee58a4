// rbdump batch --load into a throwaway PostgreSQL cluster: each database in the schema named
// from its output path (a long one cut with a hash suffix), every table with the records the
// status record counts, and a rerun that skips what is complete and replaces what changed.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "collection.h"
#include "postgres_cluster.h"
#include "scratch_folder.h"

namespace batch_test {
namespace {

constexpr size_t kPostgresNameBytes = 63;

class BatchLoad : public rbtest::PostgresTest {
protected:
    BatchLoad() : scratch_("rbbatchload") {}

    rbtest::ChildResult LoadBatch() {
        return Rbdump({"batch", (scratch_.path() / "src").string(), "--load", cluster().Uri(),
                       "--status", status().string(), "--jobs", "2"});
    }
    fs::path status() const { return scratch_.path() / "status.jsonl"; }

    // The rows of every table of `schema`, as many as the record says were written.
    void ExpectTablesOf(const nlohmann::json &record) {
        const std::string schema = record.at("pg_schema");
        for (const nlohmann::json &table : record.at("tables")) {
            const std::vector<std::vector<std::string>> tables = cluster().Query(
                "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                "WHERE n.nspname = '" + schema + "' AND lower(c.relname) = lower('" +
                table.at("name").get<std::string>() + "')");
            ASSERT_EQ(tables.size(), 1u) << schema << "." << table.at("name");
            const std::vector<std::vector<std::string>> count = cluster().Query(
                "SELECT count(*) FROM \"" + schema + "\".\"" + tables[0][0] + "\"");
            EXPECT_EQ(count.at(0).at(0), std::to_string(table.at("records_written").get<uint64_t>()))
                << schema << "." << tables[0][0];
        }
    }

    rbtest::ScratchFolder scratch_;
};

TEST_F(BatchLoad, EachDatabaseGoesToItsSchemaAndARerunReplacesOnlyWhatChanged) {
    std::vector<Expected> all = WriteRandomDatabases(scratch_.path() / "src", 3);
    all.push_back(WriteNamedDatabase(scratch_.path() / "src",
                                     "a-folder-name-long-enough-to-pass-what-postgres-takes-as-a-name",
                                     "complete"));
    const rbtest::ChildResult run = LoadBatch();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<nlohmann::json> records = StatusRecords(status());
    ASSERT_EQ(records.size(), all.size());
    std::set<std::string> schemas;
    for (const nlohmann::json &record : records) {
        EXPECT_EQ(record.at("outcome"), "complete") << record.dump();
        const std::string schema = record.at("pg_schema");
        EXPECT_LE(schema.size(), kPostgresNameBytes);
        schemas.insert(schema);
        ExpectTablesOf(record);
    }
    EXPECT_EQ(schemas.size(), all.size());
    const std::string cut = LastRecords(records).at(all.back().dataFile.string()).at("pg_schema");
    EXPECT_EQ(cut.size(), kPostgresNameBytes);
    EXPECT_EQ(cut.substr(0, 20), "src/a-folder-name-lo");
    EXPECT_EQ(cut[kPostgresNameBytes - 9], '_');

    ASSERT_EQ(LoadBatch().exitCode, 0);
    EXPECT_EQ(StatusRecords(status()).size(), all.size());

    const fs::path changed = all[1].dataFile;
    fs::last_write_time(changed, fs::last_write_time(changed) + std::chrono::seconds(5));
    ASSERT_EQ(LoadBatch().exitCode, 0);
    records = StatusRecords(status());
    ASSERT_EQ(records.size(), all.size() + 1);
    EXPECT_EQ(records.back().at("database"), changed.string());
    ExpectTablesOf(records.back());  // replaced, not appended to
}

}  // namespace
}  // namespace batch_test
