// The headless runner end to end: a perfect bot several bombs deep whose
// board adds up, a bot that never cuts and explodes at the timer, scripted
// taps, and the option checks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "game/HeadlessRunner.h"
#include "tests/support/EngineTest.h"

using namespace defusal;

namespace {

class HeadlessTest : public testsupport::EngineTest {
protected:
    std::vector<nlohmann::json> run(const std::vector<std::string>& args) {
        HeadlessOptions options;
        std::string error;
        std::vector<std::string> all = args;
        all.push_back("--data-dir");
        all.push_back(dataDir);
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
    ASSERT_GE(cuts.size(), 63u) << "at least three bombs";
    const auto& board = boards[0];
    int cables = board["cables"], precision = board["precision"], time = board["time"],
        total = board["total"];
    EXPECT_EQ(total, 1000 * cables + precision + time);
    EXPECT_EQ(cables, static_cast<int>(cuts.size()));
    EXPECT_EQ(precision, cuts.back()["precision"].get<int>());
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
    EXPECT_GT(boomAt - playFrom, 50);
    auto board = events(lines, "board").at(0);
    EXPECT_EQ(board["total"], 0);
    EXPECT_TRUE(events(lines, "cut").empty());
}

TEST_F(HeadlessTest, ScriptedTapsReplayAtTheirGameTimes) {
    auto lines = run({"--taps", "6", "--nickname", "Ann", "--seed", "5"});
    auto states = events(lines, "state");
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[1]["state"], 1);
    EXPECT_NEAR(states[1]["t"].get<double>(), 6, 1.0 / 60 + 1e-3);
    // No further tap: the bomb explodes at its timer and the run ends with the first game.
    EXPECT_EQ(states.back()["state"], 3);
    EXPECT_EQ(lines.back()["games"], 1);
}

TEST_F(HeadlessTest, ScriptedTapsThatCannotStartAGameEndTheRun) {
    auto lines = run({"--taps", "1,2"});
    std::vector<std::string> scenes;
    for (auto& s : events(lines, "scene"))
        scenes.push_back(s["scene"]);
    ASSERT_GE(scenes.size(), 2u);
    EXPECT_EQ(scenes[1], "SampleScene");
    EXPECT_EQ(lines.back()["event"], "summary");
    EXPECT_EQ(lines.back()["games"], 0);
    EXPECT_LT(summary.gameSeconds, 10);
}

TEST_F(HeadlessTest, ABotEntersANicknameWhenAskedAndSecondsBoundTheRun) {
    auto lines = run({"--bot", "random", "--seed", "11", "--seconds", "20", "--fps", "30"});
    std::vector<std::string> scenes;
    for (auto& s : events(lines, "scene"))
        scenes.push_back(s["scene"]);
    EXPECT_EQ(scenes,
              (std::vector<std::string>{"Title", "SampleScene", "IDSelection", "SampleScene"}));
    EXPECT_NEAR(summary.gameSeconds, 20, 1.0 / 30);
    EXPECT_EQ(summary.frames, 600);
}

TEST(HeadlessOptions, BadOptionsAreRefused) {
    const std::vector<std::vector<std::string>> bad = {
        {"--seed", "-1"}, {"--seed", "4294967296"}, {"--seed"},          {"--fps", "0"},
        {"--fps", "abc"}, {"--seconds", "0"},       {"--bot", "clever"}, {"--taps", "1,,2"},
        {"--taps", "-1"}, {"--nickname", "Al"},     {"--data-dir="},     {"--frobnicate"},
        {"extra"}};
    for (auto& args : bad) {
        HeadlessOptions o;
        std::string error;
        EXPECT_FALSE(HeadlessOptions::parse(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(HeadlessRunner::main({"--headless", "--bot", "clever"}, "defusal"), 2);

    HeadlessOptions o;
    std::string error;
    ASSERT_TRUE(HeadlessOptions::parse({"--headless", "--seed=42", "--fps", "120", "--taps",
                                        "3,1.5", "--bot", "perfect", "--nickname", "Ann"},
                                       o, error));
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.fps, 120);
    EXPECT_EQ(*o.taps, (std::vector<double>{1.5, 3}));
    EXPECT_EQ(o.bot, BotKind::Perfect);
    EXPECT_EQ(o.nickname, "Ann");
    EXPECT_NE(HeadlessOptions::usage("defusal").find("--data-dir"), std::string::npos);
}

}  // namespace
