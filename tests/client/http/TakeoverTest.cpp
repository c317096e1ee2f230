// A takeover (the web view closed through its own button, then the game
// calls the client) moves half-finished work to the new service object:
// a backend completion that causes it runs once and its request is sent
// once; a held command that finds the web view gone gets one answer, from
// the send of the new object; a request in flight at a takeover is not
// sent again, and its completion runs once when its answer comes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "quorvel/client/core/QuorvelBaseObject.h"
#include "quorvel/client/core/Social.h"
#include "quorvel/client/http/QuorvelApiRequest.h"
#include "quorvel/engine/net/HttpClient.h"
#include "tests/client/core/ClientFixture.h"
#include "tests/engine/net/LoopbackServer.h"

using namespace quorvel;

namespace {

class TakeoverTest : public clienttest::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        engine::Settings::Set("api_url", server.Url());
    }
    void TearDown() override {
        server.Stop();
        ClientTest::TearDown();
    }
    template <typename Pred>
    bool PumpUntil(Pred done, double maxSeconds = 10) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            RunFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // After one POST went out: a later request is sent, completed, and is
    // the server's second.
    void ExpectALaterRequestCompletes() {
        bool later = false;
        QuorvelApiRequest("/v1/other", nullptr,
                          [&](const std::optional<ApiError>&, const std::optional<std::string>&) { later = true; })
            .Get();
        EXPECT_TRUE(PumpUntil([&] { return later; }));
        EXPECT_EQ(server.Count(), 2u);
    }
    testsupport::LoopbackServer server;
};

TEST_F(TakeoverTest, ACompletionThatReplacesTheServiceObjectRunsOnceAndItsPostGoesOnce) {
    auto& page = StartReady();
    page.RequestClose();  // the web view's own close button: the object is broken
    RunFrames(1);
    ASSERT_FALSE(System().HasWebView());
    QuorvelSystem* first = QuorvelSystem::Instance();

    int completions = 0;
    auto body = std::make_shared<OrderedJson>(OrderedJson{{"value", 1}});
    QuorvelApiRequest("/v1/saves", body,
                      [&](const std::optional<ApiError>&, const std::optional<std::string>&) {
                          ++completions;
                          // Replaces the service object from inside the completion.
                          Social::ReportLeaderboardScore("board", 5);
                      })
        .Post();
    ASSERT_TRUE(PumpUntil([&] { return completions >= 1; }));
    ASSERT_NE(QuorvelSystem::Instance(), first) << "the completion made a new service object";
    // Long enough for a second send to reach the server and complete.
    PumpUntil([] { return engine::HttpClient::Pending() == 0; });
    RunFor(1);
    PumpUntil([] { return engine::HttpClient::Pending() == 0; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(server.Count(), 1u) << "the POST went out once";

    // The queue goes on: a later request is sent and completed.
    ExpectALaterRequestCompletes();
}

TEST_F(TakeoverTest, ARequestInFlightAtATakeoverIsNotSentAgainAndItsCompletionRunsOnce) {
    auto& page = StartReady();
    // The service answers the first POST only when told to.
    std::atomic<bool> answer{false};
    server.SetHandler([&](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 5000 && !answer; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        res.set_content("{}", "application/json");
    });
    int completions = 0;
    QuorvelApiRequest("/v1/saves", std::make_shared<OrderedJson>(OrderedJson{{"value", 1}}),
                      [&](const std::optional<ApiError>&, const std::optional<std::string>&) { ++completions; })
        .Post();
    ASSERT_TRUE(PumpUntil([&] { return server.Count() == 1; }));

    // The takeover while the POST waits for its answer.
    page.RequestClose();
    RunFrames(1);
    QuorvelSystem* first = QuorvelSystem::Instance();
    Social::ReportLeaderboardScore("board", 5);
    ASSERT_NE(QuorvelSystem::Instance(), first) << "a new service object took over";
    RunFor(0.5);

    answer = true;
    ASSERT_TRUE(PumpUntil([&] { return completions >= 1; })) << "the completion ran when the answer came";
    RunFor(1);
    PumpUntil([] { return engine::HttpClient::Pending() == 0; });
    RunFor(1);
    PumpUntil([] { return engine::HttpClient::Pending() == 0; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(server.Count(), 1u) << "the POST went out once";

    // The queue goes on: a later request is sent and completed.
    ExpectALaterRequestCompletes();
}

TEST_F(TakeoverTest, AHeldCommandThatFindsTheViewGoneHearsOneAnswerFromTheNewObject) {
    auto& page = StartReady();
    page.Respond("apiSetConfig", "{\"success\":false,\"error\":{\"code\":5}}");  // not ready: held
    std::vector<ResponseData> answers;
    QuorvelBaseObject::EvalCode(Command::SetConfig, [&](const ResponseData& r) { answers.push_back(r); }, {"x"});
    RunFrames(2);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(QueueSize(), 1u) << "held";

    page.RequestClose();
    RunFor(1.5);  // the next check finds the view gone and hands the queue over
    QuorvelSystem* now = QuorvelSystem::Instance();
    ASSERT_TRUE(now && now->HasWebView());
    engine::ScriptedWebView::Last()->DispatchMessage("quorvel://qv_ready");
    RunFor(1.5);
    ASSERT_EQ(answers.size(), 2u) << "the held answer and the new object's send, nothing else";
    for (const auto& a : answers)
        EXPECT_NE(a.error.value_or(Error()).code, Errors::NotInitialized) << "no -1 beside the real answer";
    EXPECT_TRUE(answers.back().success);
    EXPECT_EQ(QueueSize(), 0u);
}

}  // namespace
