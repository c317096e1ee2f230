// The headless runner end to end: a perfect bot several bombs deep whose
// board adds up, a bot that never cuts and explodes at the timer, scripted
// taps, and the option checks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>

#include "game/HeadlessRunner.h"
#include "game/Scoring.h"
#include "quorvel/engine/store/DataFolder.h"
#include "tests/support/EngineTest.h"

using namespace defusal;

namespace {

// Runs whole headless games and judges them by the JSON lines they print. The helper run turns a
// command line into options, lets the runner write into a string and returns the parsed lines,
// while the runner's own totals stay in summary for the test to compare. events then picks the
// lines of one kind in the order they were written. Tests of flushing, exit codes and refused
// options go round this helper, because they need the stream, the program entry or the parser
// itself.
class HeadlessTest : public testsupport::EngineTest {
protected:
    std::vector<nlohmann::json> run(const std::vector<std::string>& args) {
        HeadlessOptions options;
        std::string error;
        std::vector<std::string> all = args;
        // Added to every command line, so that a run keeps its data in the test's own folder.
        all.push_back("--data-dir");
        all.push_back(dataDir);
        // A fatal ASSERT needs a function that returns void, so a refused option is only recorded
        // here and the run still goes on.
        EXPECT_TRUE(HeadlessOptions::parse(all, options, error)) << error;
        std::ostringstream out;
        HeadlessRunner runner(options, out);
        summary = runner.run();
        std::vector<nlohmann::json> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    static std::vector<nlohmann::json> events(const std::vector<nlohmann::json>& lines,
                                              const std::string& kind) {
        std::vector<nlohmann::json> out;
        for (auto& l : lines)
            if (l["event"] == kind)
                out.push_back(l);
        return out;
    }
    HeadlessSummary summary;
};

TEST_F(HeadlessTest, APerfectBotPlaysSeveralBombsDeepAndItsBoardAddsUp) {
    auto lines = run({"--headless", "--bot", "perfect", "--seed", "7", "--nickname", "Robo"});
    auto cuts = events(lines, "cut");
    auto boards = events(lines, "board");
    ASSERT_EQ(boards.size(), 1u);
    // A bomb has 1 + 2 + ... + 6 = 21 cables, so three bombs make 63.
    ASSERT_GE(cuts.size(), 63u) << "at least three bombs";
    const auto& board = boards[0];
    int cables = board["cables"], precision = board["precision"], time = board["time"],
        total = board["total"];
    EXPECT_EQ(total, 1000 * cables + precision + time);
    EXPECT_EQ(cables, static_cast<int>(cuts.size()));
    // The precision on a cut line is the running total, so the last cut must agree with the board.
    EXPECT_EQ(precision, cuts.back()["precision"].get<int>());
    // The first 63 cuts use up bombs 1 to 3, so reaching bomb 4 takes at least one more.
    EXPECT_GE(cuts.back()["bomb"].get<int>(), 4);
    EXPECT_GT(time, 0);
    // Aimed cuts: on average within a unit of the centre (495 per cut or better).
    EXPECT_GE(precision, 495 * cables);
    EXPECT_EQ(lines.back()["event"], "summary");
    EXPECT_EQ(lines.back()["games"], 1);
    EXPECT_EQ(lines.back()["highScore"], total);
    EXPECT_EQ(summary.highScore, total);
}

TEST_F(HeadlessTest, ABotThatNeverCutsExplodesAtTheTimer) {
    auto lines = run({"--bot", "none", "--seed", "3", "--nickname", "Idle"});
    auto states = events(lines, "state");
    std::vector<int> order;
    // -1 stands for a state not seen yet, as game times start at 0.
    double playFrom = -1, boomAt = -1;
    for (auto& s : states) {
        order.push_back(s["state"]);
        if (s["state"] == 1)
            playFrom = s["t"];
        if (s["state"] == 2)
            boomAt = s["t"];
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_NEAR(boomAt - playFrom, 50, 1.0 / 60 + 1e-3);
    // The bomb goes off on the first frame with a negative time, so after more than 50 s but, at
    // 60 frames a second, no more than one frame later.
    EXPECT_GT(boomAt - playFrom, 50);
    auto board = events(lines, "board").at(0);
    EXPECT_EQ(board["total"], 0);
    EXPECT_TRUE(events(lines, "cut").empty());
}

TEST_F(HeadlessTest, ScriptedTapsReplayAtTheirGameTimes) {
    auto lines = run({"--taps", "6", "--nickname", "Ann", "--seed", "5"});
    auto states = events(lines, "state");
    ASSERT_GE(states.size(), 2u);
    // The first state line is the title, so the second shows what the tap did.
    EXPECT_EQ(states[1]["state"], 1);
    // A tap waits for a frame to read it, so it can take effect up to a frame after its time.
    EXPECT_NEAR(states[1]["t"].get<double>(), 6, 1.0 / 60 + 1e-3);
    // No further tap: the bomb explodes at its timer and the run ends with the first game.
    EXPECT_EQ(states.back()["state"], 3);
    EXPECT_EQ(lines.back()["games"], 1);
}

TEST_F(HeadlessTest, ScriptedTapsThatCannotStartAGameEndTheRun) {
    // No nickname is given, so the game scene leads to the nickname scene and neither tap can
    // start a game.
    auto lines = run({"--taps", "1,2"});
    std::vector<std::string> scenes;
    for (auto& s : events(lines, "scene"))
        scenes.push_back(s["scene"]);
    ASSERT_GE(scenes.size(), 2u);
    EXPECT_EQ(scenes[1], "SampleScene");
    EXPECT_EQ(lines.back()["event"], "summary");
    EXPECT_EQ(lines.back()["games"], 0);
    // No --seconds limits this run; it must end by itself once the taps are used up.
    EXPECT_LT(summary.gameSeconds, 10);
}

TEST_F(HeadlessTest, ABotEntersANicknameWhenAskedAndSecondsBoundTheRun) {
    auto lines = run({"--bot", "random", "--seed", "11", "--seconds", "20", "--fps", "30"});
    std::vector<std::string> scenes;
    for (auto& s : events(lines, "scene"))
        scenes.push_back(s["scene"]);
    // The bot meets the game scene twice: the first visit finds no nickname and moves on to the
    // entry scene, the second follows once a name is entered.
    EXPECT_EQ(scenes,
              (std::vector<std::string>{"Title", "SampleScene", "IDSelection", "SampleScene"}));
    EXPECT_NEAR(summary.gameSeconds, 20, 1.0 / 30);
    // 20 s at 30 frames a second are 600 frames.
    EXPECT_EQ(summary.frames, 600);
}

// A stream that keeps what it had been handed each time it was flushed.
class FlushRecorder : public std::stringbuf {
public:
    // Each entry is the whole output up to that flush, not just what was new.
    std::vector<std::string> flushedAt;

protected:
    // Flushing a stream ends up in this call. Returning 0 reports success; -1 would put the stream
    // into a bad state.
    int sync() override {
        flushedAt.push_back(str());
        return 0;
    }
};

TEST_F(HeadlessTest, EveryLineIsWrittenThroughAsItHappens) {
    HeadlessOptions options;
    std::string error;
    ASSERT_TRUE(HeadlessOptions::parse({"--bot", "perfect", "--seed", "7", "--seconds", "30",
                                        "--nickname", "Robo", "--data-dir", dataDir},
                                       options, error))
        << error;
    FlushRecorder buffer;
    std::ostream out(&buffer);
    HeadlessRunner(options, out).run();
    const std::string all = buffer.str();
    const size_t lines = static_cast<size_t>(std::count(all.begin(), all.end(), '\n'));
    ASSERT_GT(lines, 20u);
    // One flush per line, each right after its line: nothing waits in a buffer.
    ASSERT_EQ(buffer.flushedAt.size(), lines);
    for (size_t i = 0; i < lines; ++i) {
        const std::string& seen = buffer.flushedAt[i];
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), '\n') << "flush " << i << " is not at a line end";
        // The first flush has seen one line, the second two, and so on; two lines sharing a flush
        // would break the count.
        EXPECT_EQ(static_cast<size_t>(std::count(seen.begin(), seen.end(), '\n')), i + 1);
    }
}

// A replay can be checked from its lines alone: every stage announces its
// bomb, number, cables and timer; each cut says which cable of which stage it
// was and the time left; the board's time bonus is the one the last stage
// line carried, and every credit is at most what the stage's last cut left.
TEST_F(HeadlessTest, StageAndCutLinesLetAReplayBeCheckedFromTheLinesAlone) {
    auto lines = run({"--bot", "perfect", "--seed", "9", "--nickname", "Robo"});
    std::vector<nlohmann::json> stages, cuts;
    nlohmann::json board;
    int expectedCables = 0;
    double lastCutLeft = -1;
    for (const auto& l : lines) {
        if (l["event"] == "stage") {
            // The first stage line has no stage before it to settle.
            if (!stages.empty()) {
                const auto& prev = stages.back();
                // timeBonus is a running total, so the difference between two stage lines is what
                // the stage between them earned.
                int credited = l["timeBonus"].get<int>() - prev["timeBonus"].get<int>();
                EXPECT_EQ(cuts.size() - prev["firstCut"].get<size_t>(),
                          prev["stageCables"].get<size_t>())
                    << "a stage ends after exactly its cables";
                EXPECT_GE(credited, 0);
                // The timer can only run down between the last cut and the credit, so the time on
                // the cut line gives an upper bound.
                EXPECT_LE(credited, scoring::timeBonusPoints(static_cast<float>(lastCutLeft)));
            }
            nlohmann::json st = l;
            // firstCut is the test's own note, added to a copy: how many cuts came before this
            // stage.
            st["firstCut"] = cuts.size();
            stages.push_back(st);
            EXPECT_EQ(l["stage"], l["stageCables"]);
            // The shortest bomb timer is 15 s; the little below it is slack.
            EXPECT_GT(l["timer"].get<double>(), 14.9);
        } else if (l["event"] == "cut") {
            ASSERT_FALSE(stages.empty()) << "a cut before any stage line";
            const auto& st = stages.back();
            EXPECT_EQ(l["bomb"], st["bomb"]);
            EXPECT_EQ(l["stage"], st["stage"]);
            EXPECT_EQ(l["stageCables"], st["stageCables"]);
            // Cables are numbered from 1 within a stage. The cut is stored only further down, so
            // with 3 cuts before the stage and 4 stored so far this is cable 4 - 3 + 1 = 2.
            EXPECT_EQ(l["cable"].get<size_t>(), cuts.size() - st["firstCut"].get<size_t>() + 1);
            EXPECT_EQ(l["cables"].get<int>(), ++expectedCables);
            lastCutLeft = l["timeLeft"].get<double>();
            EXPECT_GT(lastCutLeft, 0);
            EXPECT_LE(lastCutLeft, st["timer"].get<double>());
            cuts.push_back(l);
        } else if (l["event"] == "board") {
            board = l;
        }
    }
    // Two bombs have 6 stages each, so the 13th line opens the third bomb.
    ASSERT_GE(stages.size(), 13u) << "two bombs and more";
    EXPECT_EQ(stages[0]["bomb"], 1);
    EXPECT_EQ(stages[0]["stage"], 1);
    EXPECT_EQ(stages[0]["timer"], 50);
    // Index 6 follows the six stages of bomb 1, so it is the first stage of bomb 2.
    EXPECT_EQ(stages[6]["bomb"], 2);
    EXPECT_EQ(stages[6]["timer"], 45);
    // board stays null until a board line is met, and the lookups below need an object.
    ASSERT_TRUE(board.is_object());
    EXPECT_EQ(board["time"], stages.back()["timeBonus"]);
    EXPECT_EQ(board["cables"].get<int>(), expectedCables);
}

TEST_F(HeadlessTest, ADataFolderThatCannotBeWrittenStopsTheRunBeforeAnythingPlays) {
    // A folder below a plain file can never be made, not even by root.
    const std::string file = dataDir + "/plain-file";
    std::ofstream(file) << "x";
    for (const std::string& dir : {file, file + "/below"}) {
        // main writes to the process's own streams, so they are captured. Both captures end before
        // the checks, which lets failure messages reach the real output.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int code =
            HeadlessRunner::main({"--headless", "--bot", "perfect", "--data-dir", dir}, "defusal");
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 2) << dir;
        EXPECT_TRUE(out.empty()) << "nothing played: " << out;
        EXPECT_NE(err.find("data folder"), std::string::npos) << err;
        EXPECT_NE(err.find(dir), std::string::npos) << err;
    }
}

TEST_F(HeadlessTest, AMissingDataFolderIsCreatedAndKeepsTheBestScore) {
    // Two levels are missing, so creating only the last folder would not be enough.
    const std::string dir = dataDir + "/new/deeper";
    testing::internal::CaptureStdout();
    int code = HeadlessRunner::main(
        {"--bot", "perfect", "--seed", "7", "--nickname", "Robo", "--data-dir", dir}, "defusal");
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(std::filesystem::exists(dir + "/prefs.dat")) << out;
}

TEST(HeadlessOptions, BadOptionsAreRefused) {
    // Each entry breaks one rule: 4294967296 is one more than 32 unsigned bits can hold, a lone
    // --seed lacks its value, 1,,2 has an empty time in the middle, and Al is shorter than the 3
    // characters a nickname needs.
    const std::vector<std::vector<std::string>> bad = {
        {"--seed", "-1"}, {"--seed", "4294967296"}, {"--seed"},          {"--fps", "0"},
        {"--fps", "abc"}, {"--seconds", "0"},       {"--bot", "clever"}, {"--taps", "1,,2"},
        {"--taps", "-1"}, {"--nickname", "Al"},     {"--data-dir="},     {"--frobnicate"},
        {"extra"}};
    for (auto& args : bad) {
        // Fresh for each case, so that an error text left by an earlier one cannot satisfy the
        // check.
        HeadlessOptions o;
        std::string error;
        EXPECT_FALSE(HeadlessOptions::parse(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
    // Through the program entry the same refusal becomes exit code 2.
    EXPECT_EQ(HeadlessRunner::main({"--headless", "--bot", "clever"}, "defusal"), 2);

    HeadlessOptions o;
    std::string error;
    // Values are taken both after an equals sign and as the next argument.
    ASSERT_TRUE(HeadlessOptions::parse({"--headless", "--seed=42", "--fps", "120", "--taps",
                                        "3,1.5", "--bot", "perfect", "--nickname", "Ann"},
                                       o, error));
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.fps, 120);
    // The times were given as 3,1.5 and come back in ascending order.
    EXPECT_EQ(*o.taps, (std::vector<double>{1.5, 3}));
    EXPECT_EQ(o.bot, BotKind::Perfect);
    EXPECT_EQ(o.nickname, "Ann");
    EXPECT_NE(HeadlessOptions::usage("defusal").find("--data-dir"), std::string::npos);
}

}  // namespace
