// The whole road of a score: the game played online by a bot, on the wall
// clock, through the client's queue, the real Chromium web view and the
// social page of the reference service, until the leaderboard holds it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "DevServerProcess.h"
#include "game/HeadlessRunner.h"
#include "game/QuorvelServiceHookup.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/web/BrowserProcess.h"
#include "tests/support/EngineTest.h"

namespace {

bool InCi() {
    const char* ci = ::getenv("CI");
    return ci && std::string(ci) == "true";
}

class GameOnlineTest : public testsupport::EngineTest {};

TEST_F(GameOnlineTest, ABotsBestScoreReachesTheLeaderboardOfTheReferenceService) {
    if (quorvel::engine::BrowserProcess::Locate().empty()) {
        if (InCi()) FAIL() << "no Chromium (CI needs chromium-headless-shell)";
        GTEST_SKIP() << "chromium-headless-shell is not installed";
    }
    e2e::DevServerProcess service(QV_DEVSERVER_BINARY, QV_GAMES_FILE, dataDir + "/devserver");
    ASSERT_GT(service.port(), 0) << "the reference service did not start: " << service.firstLine;
    for (const char* s : {"page_url", "api_url", "cdn_url", "generator_url"}) quorvel::engine::Settings::Set(s, service.base());

    quorvel::engine::LogCapture log;
    defusal::HeadlessOptions options;
    std::string error;
    ASSERT_TRUE(defusal::HeadlessOptions::parse({"--online", "--bot", "random", "--seconds", "32", "--seed", "11",
                                                 "--nickname", "RoadTester", "--data-dir", dataDir + "/game"},
                                                options, error))
        << error;
    std::ostringstream out;
    defusal::HeadlessRunner runner(options, out);
    defusal::HeadlessSummary summary = runner.run();
    EXPECT_TRUE(log.Has("Quorvel Initialized: True")) << "the client became ready against the service";
    ASSERT_GE(summary.games, 2) << out.str();
    ASSERT_GE(summary.highScore, 1) << out.str();

    // The board totals the game showed, any of which may be the best score reported so far.
    std::vector<int> totals;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        auto j = nlohmann::json::parse(line);
        if (j["event"] == "board") totals.push_back(j["total"].get<int>());
    }

    // A second player reads the board through the page API.
    httplib::Client api("127.0.0.1", service.port());
    nlohmann::json guest = {{"game_id", defusal::QuorvelServiceHookup::GameId()},
                            {"public_key", defusal::QuorvelServiceHookup::PublicKey()},
                            {"device_id", "reader-device"},
                            {"display_name", "Reader"}};
    auto login = api.Post("/page/auth/guest", guest.dump(), "application/json");
    ASSERT_TRUE(login && login->status == 200);
    std::string token = nlohmann::json::parse(login->body).value("token", "");
    auto board = api.Get("/page/leaderboards/" + defusal::QuorvelServiceHookup::LeaderboardId(),
                         {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(board && board->status == 200);
    auto records = nlohmann::json::parse(board->body).value("records", nlohmann::json::array());
    int score = -1;
    for (auto& r : records)
        if (r.value("display_name", "") == "RoadTester") score = r.value("score", -1);
    ASSERT_GE(score, 1) << board->body;
    EXPECT_LE(score, summary.highScore);
    EXPECT_NE(std::find(totals.begin(), totals.end(), score), totals.end())
        << "the reported score is a board total the player saw";
}

}  // namespace
