// A board's rank index built from the stored rows in many small keyset
// reads (a big board's start-up, shrunk) ranks every player as the service
// that counted the reports one by one does, ties included, on both back ends.
#include "SocialFixture.h"
#include "server/social/BoardCache.h"
#include "server/social/Leaderboards.h"

namespace testsupport {
namespace {

TEST_P(SocialTest, AnIndexBuiltInSmallReadsRanksLikeTheLiveOne) {
    // Four scores for 23 players: most rows tie on score, and the reads
    // of three rows each end inside runs of ties.
    constexpr int PLAYERS = 23;
    std::vector<std::string> tokens;
    std::vector<int64_t> ids;
    for (int p = 0; p < PLAYERS; ++p) {
        tokens.push_back(Guest("scan-" + std::to_string(p), "Scan " + std::to_string(p)));
        ids.push_back(std::stoll(IdOf(tokens.back())));
        ASSERT_EQ(Post("/page/leaderboards/report",
                       {{"leaderboard_id", "highscores"}, {"score", std::to_string(10 * (p % 4))}},
                       tokens.back())
                      .status,
                  200);
    }
    devserver::social::BoardCache cache;
    devserver::social::Leaderboards built(
        service->Context().db, cache, [] { return int64_t{0}; }, 3);
    built.RebuildBoard(SOCIAL_GAME, "highscores");
    auto index = cache.FindIndex(SOCIAL_GAME, "highscores");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->Size(), static_cast<size_t>(PLAYERS));
    for (int p = 0; p < PLAYERS; ++p) {
        const int64_t live = Get("/page/leaderboards/highscores", tokens[p]).body["rank"];
        EXPECT_EQ(index->RankOf(ids[p]), live) << "player " << p;
        // Higher scores first; within a score, the earlier report first.
        const int score = p % 4;
        int64_t ahead = 0;
        for (int q = 0; q < PLAYERS; ++q)
            ahead += (q % 4 > score || (q % 4 == score && q < p)) ? 1 : 0;
        EXPECT_EQ(live, ahead + 1) << "player " << p;
    }
}

}  // namespace
}  // namespace testsupport
