// Group commit of small writes: concurrent writers are each committed
// exactly once, and one writer's failure rolls back nobody else's write.
#include "server/store/GroupWriter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using devserver::Connection;
using devserver::Database;
using devserver::GroupWriter;

class GroupWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qvgroup-XXXXXX";
        m_dir = ::mkdtemp(pattern);
        m_db = Database::Open((m_dir / "group.sqlite3").string(), 4);
        m_db->With(
            [](Connection& c) { c.ExecScript("CREATE TABLE t (writer INTEGER, n INTEGER)"); });
    }
    void TearDown() override {
        m_db.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    int64_t Count(const std::string& where) {
        return m_db->With(
            [&](Connection& c) { return c.Query("SELECT COUNT(*) FROM t " + where).Int(0, 0); });
    }

    std::filesystem::path m_dir;
    std::unique_ptr<Database> m_db;
};

TEST_F(GroupWriterTest, ConcurrentWritesAreEachCommittedOnceAndFailuresStayTheirOwn) {
    GroupWriter writer(*m_db);
    constexpr int THREADS = 8, WRITES = 150;
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < WRITES; ++i) {
                // Every tenth write of thread 0 fails after it wrote: its row
                // must go with it, and the rows of its group must stay.
                const bool fails = t == 0 && i % 10 == 0;
                try {
                    writer.Run([&](Connection& c) {
                        c.Query("INSERT INTO t (writer, n) VALUES ($1, $2)",
                                {int64_t{t}, int64_t{i}});
                        if (fails)
                            throw std::runtime_error("refused");
                    });
                    EXPECT_FALSE(fails);
                } catch (const std::runtime_error&) {
                    EXPECT_TRUE(fails);
                    ++refused;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(refused.load(), WRITES / 10);
    EXPECT_EQ(Count(""), THREADS * WRITES - WRITES / 10);
    EXPECT_EQ(Count("WHERE writer = 0 AND n % 10 = 0"), 0);
    // No write was committed twice, although failed groups ran again.
    EXPECT_EQ(m_db->With([](Connection& c) {
        return c
            .Query(
                "SELECT COUNT(*) FROM (SELECT writer, n FROM t GROUP BY writer, n HAVING COUNT(*) "
                "> 1)")
            .Int(0, 0);
    }),
              0);
}

}  // namespace
