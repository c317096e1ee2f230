// Kill -9 during play: the real game, online against the reference service
// and a real Chromium, played by the random bot and SIGKILLed at random
// moments, restarted on the same data folder each time. At the end a run
// that is left alone logs in, and the service's leaderboard (read through
// the page API) holds the best of every game that any run finished.
#include <algorithm>
#include <set>

#include "tests/chaos/GameRun.h"

using testsupport::ChildProcess;

namespace {

using chaos::BoardScore;
using chaos::ReadGames;
using chaos::RunGames;
using chaos::PLAY_GAME;
using chaos::PLAY_KEY;

class KillPlayTest : public chaos::ChaosTest {
protected:
    std::unique_ptr<ChildProcess> StartGame(const std::string& dataDir) { return chaos::StartGame(env, dataDir); }
};

TEST_F(KillPlayTest, EveryFinishedBestScoreReachesTheServiceThroughRandomKills) {
    RequireBrowser();
    StartService();
    const std::string data = folder + "/game";
    chaos::Tally tally;
    tally.what = "play (best scores)";
    std::vector<int> finished;
    std::set<int> shown;
    std::uniform_real_distribution<double> shortRun(0.2, 4.0), longRun(4.0, 12.0);
    std::bernoulli_distribution goLong(0.3);

    for (int kill = 0; kill < chaos::KillCount(); ++kill) {
        auto game = StartGame(data);
        ASSERT_GT(game->pid(), 0);
        ++tally.runs;
        double after = goLong(random) ? longRun(random) : shortRun(random);
        // The run must still be running when its moment comes.
        int early = game->Wait(after);
        ASSERT_EQ(early, -1) << "run " << kill << " ended by itself before its kill (status "
                             << early << ")\n"
                             << game->Output();
        int status = game->Kill(20);
        ASSERT_NE(status, -1) << "run " << kill << " was not reaped within 20 s of SIGKILL";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << game->Output();
        ++tally.kills;
        RunGames games = ReadGames(game->Lines());
        finished.insert(finished.end(), games.finished.begin(), games.finished.end());
        shown.insert(games.shown.begin(), games.shown.end());
    }

    // The last run is left alone until it has logged in and the service
    // holds the best finished score (it plays on, so its games count too).
    auto last = StartGame(data);
    ++tally.runs;
    chaos::PageReader reader(service->port(), PLAY_GAME, PLAY_KEY, "chaos-reader-device");
    ASSERT_TRUE(reader.signedIn());
    std::optional<int> stored;
    int best = 0;
    bool timedOut = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (true) {
        RunGames games = ReadGames(last->Lines());
        best = 0;
        for (int t : finished)
            best = std::max(best, t);
        for (int t : games.finished)
            best = std::max(best, t);
        stored = BoardScore(reader);
        if (best >= 1 && stored && *stored >= best && last->ErrHas("Quorvel Initialized: True")) {
            shown.insert(games.shown.begin(), games.shown.end());
            finished.insert(finished.end(), games.finished.begin(), games.finished.end());
            tally.sent = static_cast<long>(finished.size());
            break;
        }
        if (std::chrono::steady_clock::now() > deadline || last->Wait(0.5) != -1) {
            tally.sent = static_cast<long>(finished.size() + games.finished.size());
            finished.insert(finished.end(), games.finished.begin(), games.finished.end());
            timedOut = true;
            break;
        }
    }
    std::string lastOutput = last->Output();
    last->Kill(20);

    for (int t : finished)
        (stored && t <= *stored ? tally.stored : tally.lost) += 1;
    tally.Print();
    ASSERT_FALSE(timedOut)
        << "within 120 s the last run did not log in and bring the board up to the best "
        << "finished score " << best << " (board: " << (stored ? std::to_string(*stored) : "none")
        << ")\n"
        << lastOutput;
    EXPECT_EQ(tally.lost, 0);
    EXPECT_TRUE(shown.count(*stored))
        << "the board holds a total the player was shown, not another";
}

}  // namespace
