// The throwaway cluster itself: it starts, takes statements through psql, and gives values
// back whole, blanks, tabs and line breaks included, so that loader tests can trust it.
#include <gtest/gtest.h>

#include "postgres_cluster.h"

namespace rbtest {
namespace {

class ClusterTest : public PostgresTest {};

TEST_F(ClusterTest, GivesEveryTextBackWhole) {
    ASSERT_EQ(cluster().Psql({}, "CREATE TABLE t (n integer, s text);"
                                 "INSERT INTO t VALUES (1, E' a\\tb\\nc  '), (2, ''), (3, NULL);").exitCode,
              0);
    const auto rows = cluster().Query("SELECT n, coalesce(s, '<null>') FROM t ORDER BY n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", " a\tb\nc  "}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"2", ""}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"3", "<null>"}));
    EXPECT_TRUE(cluster().Query("SELECT 1 WHERE false").empty());
}

TEST_F(ClusterTest, RefusesBadStatementsLoudly) {
    const PostgresCluster::Result result = cluster().Psql({"-c", "SELECT * FROM no_such_table"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("no_such_table"), std::string::npos);
}

}  // namespace
}  // namespace rbtest
