// A service that fell behind the others further than the change log
// reaches reads the board again beside the requests: it keeps answering,
// comes back to exact ranks by itself, and /healthz says when it has.
#include <thread>

#include "ClusterFixture.h"
#include "server/db/Database.h"
#include "server/social/BoardSync.h"

namespace clustertest {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class ClusterCatchUp : public ClusterTest {
protected:
    void SetUp() override { StartCluster(2); }
};

// The log keeps its newest change, none at all, or all but the one before
// the newest.
class ClusterCatchUpAfter : public ClusterCatchUp, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClusterCatchUpAfter, AServiceBehindThePrunedLogRebuildsBesideTheRequestsAndSaysWhenCaughtUp) {
    if (IsSkipped() || HasFatalFailure())
        return;
    auto [first, firstId] = PageLogin(*Direct(0), "behind-1", "First");
    auto [second, secondId] = PageLogin(*Direct(0), "behind-2", "Second");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    auto report = [&](const std::string& token, int score) {
        auto r = PagePost(*Direct(0), token, "/page/leaderboards/report",
                          {{"leaderboard_id", BOARD}, {"score", score}});
        return r && r->status == 200;
    };
    auto readOnSecond = [&](const std::string& token) {
        auto r = PageGet(*Direct(1), token, std::string("/page/leaderboards/") + BOARD);
        return r && r->status == 200 ? Json(r) : json();
    };
    ASSERT_TRUE(report(first, 100));
    ASSERT_EQ(readOnSecond(first).value("rank", 0), 1);
    ASSERT_TRUE(report(second, 200));
    ASSERT_TRUE(report(first, 300));
    ASSERT_TRUE(report(second, 400));
    // The log loses what the second service has not applied yet, as when
    // it fell further behind than the log keeps.
    devserver::Database::Open(postgres->Url(), 1)->With([](devserver::Connection& c) {
        const auto tables = devserver::social::BoardSync::CHANGES.Tables();
        std::string all;
        for (const std::string& table : tables)
            all += (all.empty() ? "SELECT version FROM " : " UNION ALL SELECT version FROM ") + table;
        const int64_t newest = c.Query("SELECT MAX(version) FROM (" + all + ") AS logged").Int(0, 0);
        const std::string lose = GetParam();
        for (const std::string& table : tables)
            if (lose == "hole")
                c.Query("DELETE FROM " + table + " WHERE version = $1", {newest - 1});
            else
                c.Query("DELETE FROM " + table + " WHERE version < $1", {lose == "newest" ? newest : newest + 1});
    });
    // It answers at once, and is exact again once its rebuild ended.
    json board;
    json health;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        board = readOnSecond(first);
        ASSERT_TRUE(board.is_object());
        auto h = Direct(1)->Get("/healthz");
        ASSERT_TRUE(h);
        ASSERT_EQ(h->status, 200);
        health = json::parse(h->body, nullptr, false);
        if (board.value("rank", 0) == 2 && board.value("score", 0) == 300 &&
            health.value("leaderboards", "") == "caught_up")
            break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(board.value("rank", 0), 2) << board.dump();
    EXPECT_EQ(board.value("score", 0), 300);
    EXPECT_EQ(readOnSecond(second).value("rank", 0), 1);
    EXPECT_EQ(health.value("leaderboards", ""), "caught_up") << health.dump();
}

TEST_F(ClusterCatchUp, AReportOnAServiceBehindThePrunedLogStartsItsRebuild) {
    if (IsSkipped() || HasFatalFailure())
        return;
    auto [first, firstId] = PageLogin(*Direct(0), "report-behind-1", "First");
    auto [second, secondId] = PageLogin(*Direct(0), "report-behind-2", "Second");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    auto report = [&](size_t instance, const std::string& token, int score) {
        auto r = PagePost(*Direct(instance), token, "/page/leaderboards/report",
                          {{"leaderboard_id", BOARD}, {"score", score}});
        return r && r->status == 200;
    };
    auto health = [&] {
        auto h = Direct(1)->Get("/healthz");
        return h && h->status == 200 ? json::parse(h->body, nullptr, false) : json();
    };
    ASSERT_TRUE(report(0, first, 100));
    ASSERT_EQ(Json(PageGet(*Direct(1), first, std::string("/page/leaderboards/") + BOARD))
                  .value("rank", 0),
              1);
    ASSERT_TRUE(report(0, second, 200));
    ASSERT_TRUE(report(0, first, 300));
    devserver::Database::Open(postgres->Url(), 1)->With(
        [](devserver::Connection& c) {
            for (const std::string& table : devserver::social::BoardSync::CHANGES.Tables())
                c.Query("DELETE FROM " + table);
        });
    // A report that is no new best is the first to notice; the board is
    // read again beside it, with no read asking.
    ASSERT_TRUE(report(1, second, 1));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline &&
           health().value("leaderboards", "") != "caught_up")
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(health().value("leaderboards", ""), "caught_up");
    const json board =
        Json(PageGet(*Direct(1), first, std::string("/page/leaderboards/") + BOARD));
    EXPECT_EQ(board.value("rank", 0), 1) << board.dump();
    EXPECT_EQ(board.value("score", 0), 300);
}

INSTANTIATE_TEST_SUITE_P(Log, ClusterCatchUpAfter,
                         ::testing::Values("newest", "none", "hole"),
                         [](const auto& info) {
                             return std::string(info.index == 0   ? "KeepingTheNewest"
                                                : info.index == 1 ? "Emptied"
                                                                  : "WithAHoleBeforeTheNewest");
                         });

}  // namespace
}  // namespace clustertest
