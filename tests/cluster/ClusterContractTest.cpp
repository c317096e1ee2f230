// The backend contract and the page API through the balancer and on every
// service: no answer depends on which service gives it.
#include <signal.h>

#include "ClusterFixture.h"

namespace clustertest {
namespace {

using nlohmann::json;

class ClusterContract : public ClusterTest {
protected:
    void SetUp() override { StartCluster(3); }
};

TEST_F(ClusterContract, EachLoadRightAfterASaveReturnsItAndStaleVersionsAreRefused) {
    if (IsSkipped() || HasFatalFailure())
        return;
    auto balancer = Balancer();
    const std::string token = DeviceLogin(*balancer, "saver");
    ASSERT_FALSE(token.empty());
    int64_t version = 0;
    for (int i = 1; i <= 9; ++i) {
        auto saved =
            Save(*balancer, token, "slot", "value " + std::to_string(i), std::to_string(version));
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->status, 200) << saved->body;
        const int64_t next = Json(saved).value("version", int64_t{-1});
        ASSERT_EQ(next, version + 1);
        // Through the balancer (the next service in turn), then on each one.
        auto loaded = Load(*balancer, token, "slot");
        ASSERT_TRUE(loaded);
        ASSERT_EQ(loaded->status, 200);
        EXPECT_EQ(Json(loaded)[0]["value"], "value " + std::to_string(i));
        EXPECT_EQ(Json(loaded)[0]["version"], next);
        for (size_t s = 0; s < instances.size(); ++s) {
            auto direct = Load(*Direct(s), token, "slot");
            ASSERT_TRUE(direct);
            EXPECT_EQ(Json(direct)[0]["version"], next) << instances[s].name;
        }
        // The version this save replaced is stale everywhere now.
        for (size_t s = 0; s < instances.size(); ++s) {
            auto stale = Save(*Direct(s), token, "slot", "stale", std::to_string(version));
            ASSERT_TRUE(stale);
            EXPECT_EQ(stale->status, 409) << instances[s].name;
        }
        version = next;
    }
}

TEST_F(ClusterContract, ScoreReportsAreReadAtOnceWithExactRanksOnEveryService) {
    if (IsSkipped() || HasFatalFailure())
        return;
    auto balancer = Balancer();
    struct Player {
        std::string token, id;
        int64_t best = 0;
    };
    std::vector<Player> players;
    for (int p = 0; p < 4; ++p) {
        auto [token, id] =
            PageLogin(*balancer, "ranked-" + std::to_string(p), "Player " + std::to_string(p));
        ASSERT_FALSE(token.empty());
        players.push_back({token, id, 0});
    }
    // Each report overtakes the others in a new order; every read right
    // after it, on every service, must already rank by the new scores.
    const int64_t scores[][4] = {
        {10, 20, 30, 40}, {50, 25, 35, 45}, {55, 60, 36, 46}, {56, 61, 70, 47}, {57, 62, 71, 80}};
    int reportNo = 0;
    for (const auto& round : scores) {
        for (size_t p = 0; p < players.size(); ++p) {
            auto r = PagePost(*balancer, players[p].token, "/page/leaderboards/report",
                              {{"leaderboard_id", BOARD},
                               {"score", round[p]},
                               {"report_key", "k" + std::to_string(reportNo++)}});
            ASSERT_TRUE(r);
            ASSERT_EQ(r->status, 200) << r->body;
            players[p].best = std::max(players[p].best, round[p]);
            int64_t expectedRank = 1;
            for (const Player& other : players)
                if (other.best > players[p].best)
                    ++expectedRank;
            EXPECT_EQ(Json(r).value("rank", int64_t{0}), expectedRank);
            for (size_t s = 0; s < instances.size(); ++s) {
                auto read = PageGet(*Direct(s), players[p].token,
                                    std::string("/page/leaderboards/") + BOARD);
                ASSERT_TRUE(read);
                ASSERT_EQ(read->status, 200);
                json board = Json(read);
                EXPECT_EQ(board.value("rank", int64_t{0}), expectedRank)
                    << instances[s].name << " after report " << reportNo;
                EXPECT_EQ(board.value("score", int64_t{0}), players[p].best) << instances[s].name;
                // The top rows hold every reported player in score order.
                int64_t previous = INT64_MAX;
                for (const json& row : board["records"]) {
                    EXPECT_LE(row.value("score", int64_t{0}), previous) << instances[s].name;
                    previous = row.value("score", int64_t{0});
                }
            }
        }
    }
}

TEST_F(ClusterContract, APageSessionWorksOnEveryServiceUntilItIsClosedOnAnyOne) {
    if (IsSkipped() || HasFatalFailure())
        return;
    auto [token, id] = PageLogin(*Direct(0), "session-device", "Roamer");
    ASSERT_FALSE(token.empty());
    for (size_t s = 0; s < instances.size(); ++s) {
        auto me = PageGet(*Direct(s), token, "/page/me");
        ASSERT_TRUE(me);
        EXPECT_EQ(me->status, 200) << instances[s].name;
    }
    // A name set through one service shows on the others' boards at once.
    ASSERT_EQ(PagePost(*Direct(1), token, "/page/leaderboards/report",
                       {{"leaderboard_id", BOARD}, {"score", 5}, {"report_key", "r1"}})
                  ->status,
              200);
    for (size_t s = 0; s < instances.size(); ++s)
        ASSERT_EQ(PageGet(*Direct(s), token, std::string("/page/leaderboards/") + BOARD)->status,
                  200);
    ASSERT_EQ(PagePost(*Direct(2), token, "/page/me/name", {{"display_name", "Renamed"}})->status,
              200);
    for (size_t s = 0; s < instances.size(); ++s) {
        json board = Json(PageGet(*Direct(s), token, std::string("/page/leaderboards/") + BOARD));
        ASSERT_FALSE(board["records"].empty());
        EXPECT_EQ(board["records"][0].value("display_name", ""), "Renamed") << instances[s].name;
    }
    // So does a friendship made through the other two, in the circle of
    // the first, which read the board before.
    auto [pal, palId] = PageLogin(*Direct(2), "session-friend", "Pal");
    ASSERT_FALSE(pal.empty());
    ASSERT_EQ(PagePost(*Direct(2), pal, "/page/leaderboards/report",
                       {{"leaderboard_id", BOARD}, {"score", 7}, {"report_key", "p1"}})
                  ->status,
              200);
    ASSERT_EQ(PagePost(*Direct(1), token, "/page/friends/add", {{"friend_id", palId}})->status, 200);
    ASSERT_EQ(PagePost(*Direct(2), pal, "/page/friends/add", {{"friend_id", id}})->status, 200);
    json circle = Json(PageGet(*Direct(0), token, std::string("/page/leaderboards/") + BOARD));
    ASSERT_EQ(circle["friends"].size(), 2u);
    EXPECT_EQ(circle["friends"][0].value("display_name", ""), "Pal");
    EXPECT_EQ(circle["friends"][1].value("display_name", ""), "Renamed");
    auto logout = PagePost(*Direct(1), token, "/page/auth/logout", json::object());
    ASSERT_TRUE(logout);
    ASSERT_EQ(logout->status, 200);
    for (size_t s = 0; s < instances.size(); ++s) {
        for (const std::string& path : {std::string("/page/me"), std::string("/page/leaderboards/") + BOARD}) {
            auto r = PageGet(*Direct(s), token, path);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 401) << instances[s].name << " " << path;
        }
    }
}

}  // namespace
}  // namespace clustertest

namespace clustertest {
namespace {

// Ranks are read from each service's rank index: one killed with SIGKILL and
// started again builds it from the stored rows, and one that ran throughout
// caught up through the change log; both agree with the reports.
TEST_F(ClusterContract, RanksStayExactAcrossAKilledAndRestartedService) {
    if (IsSkipped() || HasFatalFailure())
        return;
    std::vector<std::string> tokens;
    for (int p = 0; p < 5; ++p) {
        tokens.push_back(
            PageLogin(*Direct(0), "restart-" + std::to_string(p), "P" + std::to_string(p)).first);
        ASSERT_FALSE(tokens.back().empty());
    }
    auto report = [&](size_t instance, size_t player, int64_t score, const std::string& key) {
        auto r = PagePost(*Direct(instance), tokens[player], "/page/leaderboards/report",
                          {{"leaderboard_id", BOARD}, {"score", score}, {"report_key", key}});
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
    };
    auto rankOn = [&](size_t instance, size_t player) {
        json board = Json(
            PageGet(*Direct(instance), tokens[player], std::string("/page/leaderboards/") + BOARD));
        return board.value("rank", int64_t{-1});
    };
    // Every service has the board in memory before the kill.
    for (size_t p = 0; p < tokens.size(); ++p)
        report(0, p, 100 + static_cast<int64_t>(p), "a" + std::to_string(p));
    for (size_t s = 0; s < instances.size(); ++s)
        ASSERT_EQ(rankOn(s, 0), 5) << instances[s].name;

    ASSERT_TRUE(instances[1].process->Stop(SIGKILL, std::chrono::seconds(5)));
    // While it is gone the order turns round: player p now scores 200 - p.
    for (size_t p = 0; p < tokens.size(); ++p)
        report(p % 2 == 0 ? 0 : 2, p, 200 - static_cast<int64_t>(p), "b" + std::to_string(p));
    ASSERT_TRUE(StartAgain(1));
    for (size_t s = 0; s < instances.size(); ++s)
        for (size_t p = 0; p < tokens.size(); ++p)
            EXPECT_EQ(rankOn(s, p), static_cast<int64_t>(p) + 1)
                << instances[s].name << ", player " << p;
}

}  // namespace
}  // namespace clustertest
