// The client end to end over a real browser: QuorvelSystem with a
// ChromiumWebView and a fixture page that honours a few functions of the
// page contract, and the page message parsing of Chromium's normalised URLs.
#include <optional>
#include <string>

#include <signal.h>

#include <vector>

#include "quorvel/client/core/Auth.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/client/core/PageMessage.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/client/core/Social.h"
#include "tests/web/WebViewFixture.h"

namespace {

using quorvel::engine::ChromiumWebView;
using webtest::WebViewTest;

// A page that answers the functions the test uses; every call is logged, and
// calls before it sent "qv_ready" are marked, since the client must not send any.
// Its message frames stay a second: one removed at once may go before a
// loaded browser has started its navigation, and the message with it.
const char* PAGE = R"(<!doctype html><html><body><script>
var log = [], ready = false, player = null;
function send(action, args) {
  var f = document.createElement('iframe'); f.style.display = 'none';
  f.src = 'quorvel://' + action + (args === undefined ? '' : '?' + encodeURIComponent(JSON.stringify(args)));
  document.body.appendChild(f); setTimeout(function () { f.remove(); }, 1000);
}
function record(name, args) { log.push((ready ? '' : 'EARLY ') + name + '(' + Array.from(args).join(',') + ')'); }
var G = window.globalReactFunctions = {};
['apiSetConfig', 'apiSetDefaultChannel', 'apiQuorvelWasOpened', 'apiSetSafeArea'].forEach(function (n) {
  G[n] = function () { record(n, arguments); return '0'; };
});
G.apiAuthAsGuest = function (name) {
  record('apiAuthAsGuest', arguments);
  player = name;
  setTimeout(function () { send('authorised', {quorvel_id: 'p-1', name: name}); }, 0);
  return '0';
};
G.apiReportLeaderboardScoresAsync = function (id, board, score, data) {
  record('apiReportLeaderboardScoresAsync', arguments);
  if (!player) return JSON.stringify({success: false, error: {code: 2, message: 'no player'}});
  setTimeout(function () { send('request_reply', {id: id, success: true}); }, 0);
  return '0';
};
function becomeReady() { ready = true; send('qv_ready'); return '0'; }
</script></body></html>)";

class ClientOverBrowserTest : public WebViewTest {
protected:
    void SetUp() override {
        WebViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Serve("/page/", PAGE);
        quorvel::engine::Settings::Set("page_url", Url("/page"));
        // Nothing of the backend is needed here: a loopback port with no server.
        quorvel::engine::Settings::Set("api_url", "http://127.0.0.1:9");
        quorvel::engine::Settings::Set("cdn_url", "http://127.0.0.1:9");
        ChromiumWebView::InstallAsFactory();
    }

    void TearDown() override {
        // The client's browser goes before the page server stops.
        if (auto* system = quorvel::QuorvelSystem::Instance()) {
            quorvel::engine::GameObject::Destroy(&system->gameObject());
            RunFrames(1);
        }
        WebViewTest::TearDown();
    }

    ChromiumWebView* View() {
        auto* system = quorvel::QuorvelSystem::Instance();
        return system ? dynamic_cast<ChromiumWebView*>(
                            system->gameObject().GetComponent<quorvel::engine::WebView>())
                      : nullptr;
    }

    bool QueueHolds(const std::string& part) {
        for (const auto& c : quorvel::QuorvelSystem::Instance()->GetQueue())
            if (c->Code().find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(ClientOverBrowserTest, CommandsWaitForReadyThenGuestLoginAndAConfirmedScore) {
    auto config = std::make_shared<quorvel::Config>();
    config->GameId = "3f1e7c52-5a0e-4d8b-9f7a-2c61b0d4e9aa";
    config->PublicKey = "c2VjcmV0LWtleS1maXhlZA==";
    quorvel::MainController::Init(config);
    std::optional<quorvel::ResponseData> scoreReply;
    quorvel::Social::ReportLeaderboardScore(
        "best", 42.5f, std::nullopt, [&](const quorvel::ResponseData& r) { scoreReply = r; });
    quorvel::Auth::AuthorizeAsGuest("Guest");
    ChromiumWebView* view = View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(
        WaitUntil([&] { return Evaluate(view, "document.readyState", 2).data == "complete"; }));
    EXPECT_EQ(Evaluate(view, "location.pathname").data, "/page/");

    // A few periodic queue checks pass; the page has not said it is ready.
    RunFor(2.5);
    EXPECT_EQ(Evaluate(view, "JSON.stringify(log)").data, "[]");
    EXPECT_FALSE(scoreReply.has_value());

    ASSERT_EQ(Evaluate(view, "becomeReady()").data, "0");
    ASSERT_TRUE(WaitUntil(
        [&] { return scoreReply.has_value() && !QueueHolds("apiReportLeaderboardScoresAsync"); }));
    EXPECT_TRUE(scoreReply->success);
    EXPECT_TRUE(quorvel::QuorvelSystem::IsAuthorized());

    nlohmann::json log = nlohmann::json::parse(Evaluate(view, "JSON.stringify(log)").data);
    ASSERT_GE(log.size(), 2u) << log.dump();
    EXPECT_EQ(log[0], "apiAuthAsGuest(Guest)") << log.dump();
    bool reported = false;
    for (const auto& line : log) {
        std::string text = line.get<std::string>();
        EXPECT_EQ(text.rfind("EARLY", 0), std::string::npos) << text;
        if (text.rfind("apiReportLeaderboardScoresAsync(", 0) == 0) {
            reported = true;
            EXPECT_NE(text.find(",best,42.5,"), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(reported) << log.dump();
}

TEST_F(ClientOverBrowserTest, AKilledBrowserIsReplacedAndTheQueueGoesOnWithThePlayerLoggedInAgain) {
    // This page says it is ready as soon as it has loaded.
    std::string page = PAGE;
    page.replace(page.rfind("</script>"), 9, "window.addEventListener('load', becomeReady);</script>");
    Serve("/page/", page);
    // The client's pauses and time-outs on the wall clock: the frames here
    // run faster than real time, which a browser starting under load keeps.
    quorvel::engine::Time::SetClock(std::make_shared<quorvel::engine::SystemClock>());
    std::vector<quorvel::ConnectionStateEvent> told;
    quorvel::Events::OnConnectionStateChanged += [&](const quorvel::ConnectionStateEvent& e) { told.push_back(e); };
    auto config = std::make_shared<quorvel::Config>();
    config->GameId = "3f1e7c52-5a0e-4d8b-9f7a-2c61b0d4e9aa";
    config->PublicKey = "c2VjcmV0LWtleS1maXhlZA==";
    quorvel::MainController::Init(config);
    quorvel::Auth::AuthorizeAsGuest("Guest");
    ASSERT_TRUE(WaitUntil([&] { return quorvel::QuorvelSystem::IsAuthorized(); }, 30));
    ChromiumWebView* view = View();
    ASSERT_NE(view, nullptr);
    const pid_t first = view->browserPid();
    ASSERT_GT(first, 0);

    ::kill(first, SIGKILL);
    ASSERT_TRUE(WaitUntil([&] {
        return quorvel::QuorvelSystem::GetConnectionState().State() == quorvel::ConnectionState::BrowserRestarting;
    }));
    std::optional<quorvel::ResponseData> scoreReply;
    quorvel::Social::ReportLeaderboardScore(
        "best", 7.0f, std::nullopt, [&](const quorvel::ResponseData& r) { scoreReply = r; });
    ASSERT_TRUE(WaitUntil(
        [&] { return scoreReply.has_value() && !QueueHolds("apiReportLeaderboardScoresAsync"); }, 40))
        << "the report reaches the new browser's page; the view shows " << View()->CurrentUrl() << ", whose state is "
        << Evaluate(View(), "document.readyState + ' ready=' + ready + ' ' + JSON.stringify(log)", 5).data
        << "; the client is " << quorvel::ConnectionStateName(quorvel::QuorvelSystem::GetConnectionState().State());
    EXPECT_TRUE(scoreReply->success);
    EXPECT_NE(View()->browserPid(), first);
    EXPECT_EQ(quorvel::QuorvelSystem::GetConnectionState().State(), quorvel::ConnectionState::Ready);
    nlohmann::json log = nlohmann::json::parse(Evaluate(View(), "JSON.stringify(log)").data);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "apiAuthAsGuest(Guest)") << "the new page logs the player in first: " << log.dump();
    ASSERT_GE(told.size(), 4u);
    EXPECT_EQ(told[1].State(), quorvel::ConnectionState::Ready);
    EXPECT_EQ(told[2].State(), quorvel::ConnectionState::BrowserRestarting);
    EXPECT_NE(told[2].Reason().find("signal 9"), std::string::npos) << told[2].Reason();
    quorvel::Events::OnConnectionStateChanged.Clear();
}

TEST_F(WebViewTest, ChromiumsNormalisedMessagesParseLikeThePageWroteThem) {
    Serve("/msg.html",
          "<html><body><script>function go(u) { location.href = u; }</script></body></html>");
    ChromiumWebView* view = MakeView();
    LoadAndWait(view, Url("/msg.html"));
    // Raw quotes and spaces (the browser escapes them), and "?" and "://"
    // percent-encoded by the page, as its messages must be.
    const std::string raw =
        R"(quorvel://request_reply?{"id": 7, "text": "a \"b\" c", "q": "x%3Fy", "u": "https%3A%2F%2Fh"})";
    ASSERT_EQ(Evaluate(view, "go(" + nlohmann::json(raw).dump() + "); '0'").data, "0");
    ASSERT_TRUE(WaitUntil([&] { return !messages.empty(); }));
    quorvel::PageMessage got = quorvel::PageMessage::Parse(messages[0]);
    quorvel::PageMessage sent = quorvel::PageMessage::Parse(raw);
    EXPECT_EQ(got.scheme, "quorvel");
    EXPECT_EQ(got.action, "request_reply");
    ASSERT_TRUE(got.arguments.has_value()) << messages[0];
    EXPECT_EQ(got.action, sent.action);
    EXPECT_EQ(got.arguments, sent.arguments) << messages[0];
    nlohmann::json args = nlohmann::json::parse(*got.arguments);
    EXPECT_EQ(args["text"], "a \"b\" c");
    EXPECT_EQ(args["q"], "x?y");
    EXPECT_EQ(args["u"], "https://h");
}

}  // namespace
