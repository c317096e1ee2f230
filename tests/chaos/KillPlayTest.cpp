// Kill -9 during play: the real game, online against the reference service
// and a real Chromium, played by the random bot and SIGKILLed at random
// moments, restarted on the same data folder each time. At the end a run
// that is left alone logs in, and the service's leaderboard (read through
// the page API) holds the best of every game that any run finished.
#include <algorithm>
#include <set>

#include "tests/chaos/ChaosFixture.h"

using testsupport::ChildProcess;

namespace {

constexpr const char* GAME = "314ee562-5aa2-44ae-941c-04bd2c2e3c15";
constexpr const char* KEY = "Swpq0zPrxcwgUIp3v7gw";
constexpr const char* NICK = "ChaosPlayer";

// What one run's lines say about its games.
struct RunGames {
    std::vector<int> finished;  // totals of games whose high score was kept before the kill
    std::set<int> shown;        // every total shown on a result board
};

RunGames ReadGames(const std::vector<std::string>& lines) {
    RunGames out;
    // A plain flag and value: GCC's optimiser takes an optional<int> here
    // for maybe-uninitialised.
    bool haveBoard = false;
    int board = 0;
    bool ended = false;
    for (const std::string& line : lines) {
        auto j = chaos::ParseLine(line);
        if (j.empty())
            continue;
        // A line after the game's end means its end (and the high score's
        // flush that goes with it) ran through.
        if (haveBoard && ended) {
            out.finished.push_back(board);
            haveBoard = false;
            ended = false;
        }
        const std::string event = j.value("event", "");
        if (event == "board") {
            board = j.value("total", 0);
            haveBoard = true;
            out.shown.insert(board);
            ended = false;
        } else if (event == "state" && j.value("state", -1) == 3 && haveBoard) {
            ended = true;
        }
    }
    return out;
}

class KillPlayTest : public chaos::ChaosTest {
protected:
    std::unique_ptr<ChildProcess> StartGame(const std::string& dataDir) {
        auto withAsan = env;
        // The game's lines are written through by the line-buffered stdio
        // of stdbuf; its preload must not trip the sanitizer's link check.
        const char* asan = ::getenv("ASAN_OPTIONS");
        withAsan["ASAN_OPTIONS"] =
            std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0";
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/stdbuf", "-oL", QV_DEFUSAL_BINARY, "--headless",
                                     "--online", "--bot", "random", "--seconds", "600",
                                     "--nickname", NICK, "--data-dir", dataDir},
            withAsan);
    }

    /// The player's score on the service's board; none while it has none.
    std::optional<int> BoardScore(chaos::PageReader& reader) {
        auto board = reader.Get("/page/leaderboards/a156e1ac-3f20-44a6-830e-6a3d08f5df8f");
        if (!board)
            return std::nullopt;
        for (auto& r : board->value("records", nlohmann::json::array()))
            if (r.value("display_name", "") == NICK)
                return r.value("score", -1);
        return std::nullopt;
    }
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
    chaos::PageReader reader(service->port(), GAME, KEY, "chaos-reader-device");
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
