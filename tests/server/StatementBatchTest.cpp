// Statements sent together (Connection::QueryAll) and a statement sent with
// the commit (Connection::WithCommit): on PostgreSQL in one round trip, on
// SQLite one after another. Either way each sees what the ones before it
// did, a failure stops those after it and leaves the connection usable,
// and a statement held for the commit is written with it or not at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "server/db/Database.h"
#include "tests/server/PostgresCluster.h"

namespace testsupport {
namespace {

using devserver::Connection;
using devserver::Database;
using devserver::DatabaseError;
using devserver::Statement;

class StatementBatch : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            std::string why;
            pg = PostgresCluster::Start(why);
            if (!pg) {
                const char* ci = std::getenv("CI");
                if (ci && std::string(ci) == "true")
                    FAIL() << "PostgreSQL is required in CI: " << why;
                GTEST_SKIP() << why;
            }
            db = Database::Open(pg->Url(), 1);
        } else {
            file = std::filesystem::temp_directory_path() /
                   ("qv-batch-" + std::to_string(::getpid()) + ".db");
            std::filesystem::remove(file);
            db = Database::Open(file.string(), 1);
        }
        db->With([](Connection& c) {
            c.ExecScript("CREATE TABLE items (id BIGINT PRIMARY KEY, name TEXT NOT NULL)");
        });
    }
    void TearDown() override {
        db.reset();
        if (!file.empty()) {
            std::error_code ec;
            for (const char* end : {"", "-wal", "-shm"})
                std::filesystem::remove(file.string() + end, ec);
        }
    }
    int64_t Count() {
        return db->With([](Connection& c) { return c.Query("SELECT COUNT(*) FROM items").Int(0, 0); });
    }

    std::unique_ptr<PostgresCluster> pg;
    std::filesystem::path file;
    std::unique_ptr<Database> db;
};

TEST_P(StatementBatch, EachStatementSeesTheOnesBeforeItAndAnswersItsOwnRows) {
    const auto answers = db->Transaction([](Connection& c) {
        return c.QueryAll({{"INSERT INTO items (id, name) VALUES ($1, $2), ($3, $4)", {int64_t{1}, "a", int64_t{2}, "b"}},
                           {"SELECT id, name FROM items WHERE id >= $1 ORDER BY id", {int64_t{1}}},
                           {"DELETE FROM items WHERE id = $1", {int64_t{1}}},
                           {"SELECT COUNT(*) FROM items", {}}});
    });
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_TRUE(answers[0].Empty());
    ASSERT_EQ(answers[1].Size(), 2u);
    EXPECT_EQ(answers[1].Text(1, 1), "b");
    EXPECT_EQ(answers[3].Int(0, 0), 1);
    // Prepared once, the same statements run again on the same connection.
    const auto again = db->With([](Connection& c) {
        return c.QueryAll({{"SELECT id, name FROM items WHERE id >= $1 ORDER BY id", {int64_t{0}}},
                           {"SELECT COUNT(*) FROM items", {}}});
    });
    EXPECT_EQ(again[0].Int(0, 0), 2);
    EXPECT_EQ(again[1].Int(0, 0), 1);
}

TEST_P(StatementBatch, AFailureStopsTheRestRollsBackAndLeavesTheConnectionUsable) {
    db->With([](Connection& c) { c.Query("INSERT INTO items (id, name) VALUES (1, 'kept')"); });
    EXPECT_THROW(db->Transaction([](Connection& c) {
        c.QueryAll({{"INSERT INTO items (id, name) VALUES ($1, $2)", {int64_t{2}, "first"}},
                    {"INSERT INTO items (id, name) VALUES ($1, $2)", {int64_t{1}, "duplicate"}},
                    {"INSERT INTO items (id, name) VALUES ($1, $2)", {int64_t{3}, "after"}}});
    }),
                 DatabaseError);
    EXPECT_EQ(Count(), 1);
    // The pool's one connection answers the next statements as usual.
    const auto after = db->With([](Connection& c) {
        return c.QueryAll({{"SELECT name FROM items WHERE id = $1", {int64_t{1}}}});
    });
    EXPECT_EQ(after[0].Text(0, 0), "kept");
}

TEST_P(StatementBatch, AStatementHeldForTheCommitIsWrittenWithItOrNotAtAll) {
    db->Transaction([](Connection& c) {
        c.Query("INSERT INTO items (id, name) VALUES (1, 'one')");
        c.WithCommit({"INSERT INTO items (id, name) VALUES ($1, $2)", {int64_t{2}, "two"}});
    });
    EXPECT_EQ(Count(), 2);
    // The held statement fails: the commit throws and the whole
    // transaction is gone, the statements before it too.
    EXPECT_THROW(db->Transaction([](Connection& c) {
        c.Query("INSERT INTO items (id, name) VALUES (3, 'three')");
        c.WithCommit({"INSERT INTO items (id, name) VALUES ($1, $2)", {int64_t{1}, "duplicate"}});
    }),
                 DatabaseError);
    EXPECT_EQ(Count(), 2);
    // A transaction that fails before its commit drops what it held.
    EXPECT_THROW(db->Transaction([](Connection& c) {
        c.WithCommit({"INSERT INTO items (id, name) VALUES ($1, $2)", {int64_t{4}, "four"}});
        c.Query("INSERT INTO items (id, name) VALUES (1, 'duplicate')");
    }),
                 DatabaseError);
    db->Transaction([](Connection& c) { c.Query("INSERT INTO items (id, name) VALUES (5, 'five')"); });
    EXPECT_EQ(Count(), 3);
    // Outside a transaction it runs at once.
    db->With([](Connection& c) {
        c.WithCommit({"INSERT INTO items (id, name) VALUES ($1, $2)", {int64_t{6}, "six"}});
    });
    EXPECT_EQ(Count(), 4);
    EXPECT_EQ(db->With([](Connection& c) { return c.Query("SELECT COUNT(*) FROM items WHERE id = 4"); }).Int(0, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, StatementBatch, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Postgres" : "Sqlite");
                         });

}  // namespace
}  // namespace testsupport
