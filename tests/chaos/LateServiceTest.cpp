// The service started late, again and again: each round, the real game
// starts on a fresh player, online against a real Chromium, while nothing
// listens where its service should be, and plays on. The service comes up
// 10 to 30 s later; the best score of every game the player finished,
// before and after, reaches its board within that session, without a
// restart of the game. Then the service and the game are killed for the
// next round. Counted per finished game; the rounds are the kills of this
// kill test (QV_CHAOS_KILLS; `make test` runs LATE_ROUNDS_IN_MAKE_TEST of
// them, since every round waits 10 to 30 s by design).
#include <algorithm>

#include "tests/chaos/GameRun.h"

namespace {

constexpr int LATE_ROUNDS_IN_MAKE_TEST = 3;

int Rounds() { return ::getenv("QV_CHAOS_KILLS") ? chaos::KillCount() : LATE_ROUNDS_IN_MAKE_TEST; }

class KillLateServiceTest : public chaos::ChaosTest {};

TEST_F(KillLateServiceTest, BestScoresFinishedBeforeTheServiceCameReachItWithoutARestart) {
    RequireBrowser();
    const int port = testsupport::FreeLoopbackPort();
    PointClientsAt(port);
    chaos::Tally tally;
    tally.what = "late service (best)";
    double lateSum = 0;
    const int rounds = Rounds();
    for (int round = 0; round < rounds; ++round) {
        const std::string nick = "Late" + std::to_string(round);
        auto game = chaos::StartGame(env, folder + "/game" + std::to_string(round), 600, nick);
        ASSERT_GT(game->pid(), 0);
        ++tally.runs;
        double late = std::uniform_real_distribution<double>(10, 30)(random);
        ASSERT_EQ(game->Wait(late), -1) << "the game ended by itself\n" << game->Output();
        // And at least one game finished meanwhile, or the round proves nothing.
        for (int i = 0; i < 900 && chaos::ReadGames(game->Lines()).finished.empty(); ++i, late += 0.1)
            ASSERT_EQ(game->Wait(0.1), -1) << "the game ended by itself\n" << game->Output();
        const size_t before = chaos::ReadGames(game->Lines()).finished.size();
        ASSERT_GE(before, 1u) << "no game was finished while the service was down: the round proves nothing";
        lateSum += late;
        movable = StartServiceAt(port);
        ASSERT_TRUE(movable) << "the reference service did not start on port " << port;

        chaos::PageReader reader(port, chaos::PLAY_GAME, chaos::PLAY_KEY, "chaos-reader-device");
        ASSERT_TRUE(reader.signedIn());
        chaos::RunGames games;
        std::optional<int> stored;
        int best = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
        while (std::chrono::steady_clock::now() < deadline) {
            games = chaos::ReadGames(game->Lines());
            best = 0;
            for (int t : games.finished)
                best = std::max(best, t);
            stored = chaos::BoardScore(reader, nick);
            if (best >= 1 && stored && *stored >= best)
                break;
            ASSERT_EQ(game->Wait(0.5), -1) << "the game ended by itself\n" << game->Output();
        }
        const std::string output = game->Output();
        // The round's end: the game and the service go, for the next round.
        game->Kill(20);
        movable->Kill();
        movable.reset();
        ++tally.kills;

        long lost = 0;
        tally.sent += static_cast<long>(games.finished.size());
        for (int t : games.finished)
            (stored && t <= *stored ? tally.stored : lost) += 1;
        tally.lost += lost;
        EXPECT_EQ(lost, 0) << "round " << round << ": best finished " << best << ", board "
                           << (stored ? std::to_string(*stored) : "none") << "\n"
                           << output;
        EXPECT_TRUE(stored && games.shown.count(*stored))
            << "round " << round << ": the board holds a total the player was shown";
        if (HasFailure())
            break;
    }
    tally.Print();
    std::printf("the service started %.1f s after the game on average over %d rounds\n",
                tally.runs ? lateSum / tally.runs : 0.0, tally.runs);
}

}  // namespace
