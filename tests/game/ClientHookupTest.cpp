// The game's calls into the real client, through a scripted page: the client
// starts once per process, the guest login and the report at every scene
// start, no report of 0, renames only, and a bot's session whose reports
// reach the page in order, each once.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "GameFixture.h"
#include "game/HeadlessRunner.h"
#include "game/IDSelectionCamera.h"
#include "game/QuorvelServiceHookup.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/World.h"
#include "quorvel/engine/web/ScriptedWebView.h"

using namespace defusal;

namespace {

// Needed only where a whole script is compared: the first script received must equal this prefix
// plus the login, with nothing before it. The other checks search for a part of a script.
const std::string P = "window.globalReactFunctions.";

/// Every scripted page made in this test: answers "0", reports "qv_ready"
/// once loaded, and confirms each request by its id.
std::vector<std::string>* g_Received = nullptr;

// The ready message comes two frames after the page is made, not during its creation, so the
// game's first calls can happen while the page is not yet ready.
quorvel::engine::Task ReadySoon(quorvel::engine::ScriptedWebView* page) {
    co_await quorvel::engine::NextFrame{};
    co_await quorvel::engine::NextFrame{};
    page->DispatchMessage("quorvel://qv_ready");
}

// Replaces the factory, so each web view made from here on is a scripted page living on its host
// object. A script passes through the responder, which first records it and then, if it carries a
// request id, posts the matching reply.
void InstallConfirmingPage() {
    quorvel::engine::WebView::SetFactory([](quorvel::engine::GameObject& host) -> quorvel::engine::WebView* {
        auto* page = host.AddComponent<quorvel::engine::ScriptedWebView>();
        page->Respond([page](const std::string& script) -> std::optional<quorvel::engine::WebViewResult> {
            // The pointer is read at each call and not captured, so once TearDown has cleared it a
            // late script is no longer written into the vector of a finished test.
            if (g_Received) g_Received->push_back(script);
            // Takes the number that comes first in the argument list: a call starting
            // "apiReportLeaderboardScoresAsync(3," gives 3, and the reply carries "id":3. The
            // guest login has a quoted name there, so it does not match and gets no reply.
            static const std::regex request(R"(\.api\w+\((\d+),)");
            std::smatch m;
            if (std::regex_search(script, m, request))
                page->PostMessage("quorvel://request_reply?{\"id\":" + m[1].str() + ",\"success\":true}");
            return std::nullopt;  // the default answer, "0"
        });
        host.StartTask(ReadySoon(page));
        return page;
    });
}

class ClientHookupTest : public gametest::GameTest {
protected:
    // The base SetUp must run first: it installs the recording hookup, which the last line here
    // replaces with the real one. In the other order these tests would never reach the client. The
    // settings are in place before a scene loads and name the local machine only.
    void SetUp() override {
        GameTest::SetUp();
        quorvel::engine::Settings::Set("page_url", "http://127.0.0.1:9/");
        quorvel::engine::Settings::Set("api_url", "http://127.0.0.1:9");
        quorvel::engine::Settings::Set("cdn_url", "http://127.0.0.1:9");
        g_Received = &received;
        InstallConfirmingPage();
        ServiceHookup::install(std::make_unique<QuorvelServiceHookup>());
    }
    // Recording stops before the base teardown, so a script evaluated during that teardown does
    // not add to the list.
    void TearDown() override {
        g_Received = nullptr;
        GameTest::TearDown();
    }
    // A plain substring search that keeps the order of arrival, so element 0 is the earliest
    // match. An empty result means that no such script reached the page.
    std::vector<std::string> Matching(const std::string& part) const {
        std::vector<std::string> out;
        for (auto& s : received)
            if (s.find(part) != std::string::npos) out.push_back(s);
        return out;
    }
    std::vector<std::string> received;
};

TEST_F(ClientHookupTest, ASecondSceneStartLogsInAndReportsAgainWithoutASecondClient) {
    storeProfile("Ann", 1200);
    openGame();
    quorvel::QuorvelSystem* first = quorvel::QuorvelSystem::Instance();
    ASSERT_NE(first, nullptr);
    RunFor(3, 0.02f);
    // Only the scene is loaded again, in the same process. Each of the two scene starts must add
    // one login and one report, hence the counts of 2 below, while the client pointer stays the
    // same.
    quorvel::engine::SceneManager::LoadSceneNow(SCENE_GAME);
    RunFor(3, 0.02f);
    EXPECT_EQ(quorvel::QuorvelSystem::Instance(), first) << "the client starts once per process";
    EXPECT_EQ(Matching("apiAuthAsGuest('Ann');").size(), 2u);
    auto reports = Matching("apiReportLeaderboardScoresAsync(");
    ASSERT_EQ(reports.size(), 2u);
    // The searched text starts after the request id, whose value is not fixed here. The score
    // travels as a quoted string, '1200', followed by an empty last argument.
    EXPECT_NE(reports[0].find(", '" + defusal::QuorvelServiceHookup::LeaderboardId() + "', '1200', '');"), std::string::npos) << reports[0];
    EXPECT_EQ(received.front(), P + "apiAuthAsGuest('Ann');") << "the login goes first";
}

TEST_F(ClientHookupTest, WithoutANicknameTheClientStartsButNobodyLogsIn) {
    // A score of 500 is stored on purpose: it would be worth reporting, so the missing report
    // shows that the nickname decides.
    storeProfile("", 500);
    openGame();
    RunFor(3, 0.02f);
    EXPECT_NE(quorvel::QuorvelSystem::Instance(), nullptr);
    EXPECT_EQ(quorvel::engine::SceneManager::ActiveSceneName(), SCENE_NICKNAME);
    EXPECT_TRUE(Matching("apiAuthAsGuest").empty());
    EXPECT_TRUE(Matching("apiReportLeaderboardScoresAsync").empty());
}

TEST_F(ClientHookupTest, AHighScoreOfZeroIsNeverReported) {
    storeProfile("Ann", 0);
    openGame();
    tapFrame();  // start a game and let the bomb explode at the timer
    // 70 s outlasts the 50 s bomb timer and the explosion after it, so the game has reached the
    // result board, state 3.
    RunFor(70, 0.05f);
    ASSERT_EQ(game()->state, 3);
    // Two more seconds give a report made at the end of the game time to reach the page before its
    // absence is checked.
    RunFor(2, 0.05f);
    EXPECT_EQ(Matching("apiAuthAsGuest('Ann');").size(), 1u);
    EXPECT_TRUE(Matching("apiReportLeaderboardScoresAsync").empty());
}

TEST_F(ClientHookupTest, RenamesAreSentEvenToTheSameNameButAFirstNicknameIsNot) {
    // An empty name and -1 make storeProfile write neither value, so the profile is that of a
    // first start.
    storeProfile("", -1);
    openGame();  // no nickname: the nickname scene opens
    RunFrames(2);
    auto* camera = quorvel::engine::World::Get().FindComponent<IDSelectionCamera>();
    ASSERT_NE(camera, nullptr);
    camera->nickInputField->text = "Ann";
    camera->doOKButton();
    RunFor(3, 0.02f);
    EXPECT_TRUE(Matching("apiSetDisplayName").empty()) << "the first nickname goes with the login";
    EXPECT_EQ(Matching("apiAuthAsGuest('Ann');").size(), 1u);

    quorvel::engine::SceneManager::LoadSceneNow(SCENE_NICKNAME);
    RunFrames(2);
    // Loading the scene again builds a new camera, so the pointer from the first visit must not be
    // used any more.
    camera = quorvel::engine::World::Get().FindComponent<IDSelectionCamera>();
    camera->nickInputField->text = "Ann";
    camera->doOKButton();
    RunFor(3, 0.02f);
    // One match in the whole record shows that only the second confirmation sent a rename,
    // although the name was "Ann" both times.
    auto renames = Matching("apiSetDisplayName(");
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_NE(renames[0].find(", 'Ann');"), std::string::npos);
}

TEST_F(ClientHookupTest, ABotSessionDeliversTheLoginFirstThenEachReportOnceInOrder) {
    HeadlessOptions options;
    std::string error;
    ASSERT_TRUE(HeadlessOptions::parse({"--bot", "random", "--seconds", "120", "--seed", "7", "--nickname",
                                        "Bot", "--data-dir", dataDir},
                                       options, error))
        << error;
    std::ostringstream out;
    HeadlessRunner runner(options, out);
    HeadlessSummary summary = runner.run();
    ASSERT_GE(summary.games, 2);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front(), P + "apiAuthAsGuest('Bot');");
    auto reports = Matching("apiReportLeaderboardScoresAsync(");
    ASSERT_GE(reports.size(), 2u) << "one report after each game";
    // Starts below 0 so that a first id of 0 would also pass. The strict comparison then rejects
    // both a repeated report (same id) and one delivered out of order (smaller id).
    int lastId = -1;
    std::regex idOf(R"(\((\d+), )");
    for (auto& r : reports) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r, m, idOf)) << r;
        int id = std::stoi(m[1].str());
        EXPECT_GT(id, lastId) << "each report once, with a growing id";
        lastId = id;
    }
}

}  // namespace
