// The service started late: the real game, online against a real Chromium,
// starts while nothing listens where its service should be, and plays on.
// The service comes up 10 to 30 s later; the best score of every game the
// player finished, before and after, reaches its board within the session,
// without a restart of the game.
#include <algorithm>

#include "tests/chaos/GameRun.h"

namespace {

class LateServiceTest : public chaos::ChaosTest {};

TEST_F(LateServiceTest, BestScoresFinishedBeforeTheServiceCameReachItWithoutARestart) {
    RequireBrowser();
    const int port = testsupport::FreeLoopbackPort();
    PointClientsAt(port);
    auto game = chaos::StartGame(env, folder + "/game");
    ASSERT_GT(game->pid(), 0);
    const double late = std::uniform_real_distribution<double>(10, 30)(random);
    ASSERT_EQ(game->Wait(late), -1) << "the game ended by itself\n" << game->Output();
    const size_t before = chaos::ReadGames(game->Lines()).finished.size();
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
        stored = chaos::BoardScore(reader);
        if (best >= 1 && stored && *stored >= best)
            break;
        ASSERT_EQ(game->Wait(0.5), -1) << "the game ended by itself\n" << game->Output();
    }
    const std::string output = game->Output();
    game->Kill(20);

    chaos::Tally tally;
    tally.what = "late service (best)";
    tally.runs = 1;
    tally.sent = static_cast<long>(games.finished.size());
    for (int t : games.finished)
        (stored && t <= *stored ? tally.stored : tally.lost) += 1;
    tally.Print();
    std::printf("service started %.1f s after the game; %zu games were finished before it\n", late, before);
    EXPECT_GE(before, 1u) << "no game was finished while the service was down: the test proves nothing";
    EXPECT_EQ(tally.lost, 0) << "best finished " << best << ", board "
                             << (stored ? std::to_string(*stored) : "none") << "\n"
                             << output;
    EXPECT_TRUE(stored && games.shown.count(*stored)) << "the board holds a total the player was shown";
}

}  // namespace
