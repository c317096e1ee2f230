// ChromiumWebView's browser process: a missing browser, a browser that dies,
// and the child killed, reaped and its profile removed at the end.
#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/support/ProcessGroup.h"
#include "tests/web/WebViewFixture.h"

namespace {

using quorvel::engine::ChromiumWebView;
using webtest::WebViewTest;

// Signal 0 delivers nothing and only asks whether the pid exists. A zombie still holds its pid, so
// true means the process has ended and has been reaped as well. Any other failure, such as EPERM,
// counts as still there.
bool ProcessGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Processes of the group that still run (killed ones may linger as zombies
// until whoever adopted them reaps them).
int LiveInGroup(pid_t group) {
    int live = 0;
    // Reads /proc afresh on each call, so a caller can poll until the count falls to 0.
    for (const auto& p : testsupport::ProcessesOfGroup(group))
        if (p.state != 'Z' && p.state != 'X') ++live;
    return live;
}

// Built on EngineTest and not on WebViewTest, whose SetUp skips or fails when no browser is found:
// this case has to run on such machines too.
class MissingBrowserTest : public testsupport::EngineTest {};

TEST_F(MissingBrowserTest, RaisesOnePageErrorAndFailsEvaluationsAtOnce) {
    ::setenv("QUORVEL_CHROMIUM", "/nonexistent/chromium", 1);
    std::vector<std::pair<int, std::string>> errors;
    auto* view = quorvel::engine::GameObject::Create("web")->AddComponent<ChromiumWebView>();
    view->startUrl = "http://127.0.0.1:9/";
    view->onPageErrorReceived = [&](quorvel::engine::WebView& v, int code, const std::string& text) {
        errors.emplace_back(code, text);
        // What the client does: show its local error page. That must not
        // bring the error back, or the two would chase each other.
        v.LoadHTMLString("<html>offline</html>", "error");
    };
    RunFrames(2);  // the start in the first frame, its error on the next
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, ChromiumWebView::ERROR_NO_BROWSER);
    EXPECT_NE(errors[0].second.find("/nonexistent/chromium"), std::string::npos)
        << errors[0].second;
    EXPECT_NE(errors[0].second.find("QUORVEL_CHROMIUM"), std::string::npos) << errors[0].second;

    // No frame runs between the evaluation and the check, so the callback must have been called
    // inside EvaluateJavaScript itself. The empty codes set here would otherwise still stand.
    quorvel::engine::WebViewResult result{"", "", ""};
    view->EvaluateJavaScript("'0'", [&](const quorvel::engine::WebViewResult& r) { result = r; });
    EXPECT_EQ(result.resultCode, ChromiumWebView::RESULT_NO_BROWSER);
    // Ten more frames give the error page loaded by the handler time to raise a second error; the
    // count must stay at 1.
    RunFrames(10);
    EXPECT_EQ(errors.size(), 1u);

    // A new load (the error page's retry) tries again and says so again.
    view->Load("http://127.0.0.1:9/");
    RunFrames(2);
    EXPECT_EQ(errors.size(), 2u);
}

TEST_F(WebViewTest, ABrowserThatDiesIsReportedAndALoadStartsANewOne) {
    Serve("/page.html", "<html><body>up</body></html>");
    ChromiumWebView* view = MakeView();
    LoadAndWait(view, Url("/page.html"));
    pid_t first = view->browserPid();
    // Pid and profile path are kept as copies, because the view reports those of the new browser
    // after the reload.
    std::string profile = view->browserProfile();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(std::filesystem::exists(profile));

    // The promise never settles, so the evaluation cannot finish by itself: only the loss of the
    // browser can complete it.
    std::optional<quorvel::engine::WebViewResult> pending;
    view->EvaluateJavaScript("new Promise(function () {})",
                             [&](const quorvel::engine::WebViewResult& r) { pending = r; });
    ::kill(first, SIGKILL);
    // The page error and the failed evaluation are separate callbacks, so the wait needs both
    // before either is checked.
    ASSERT_TRUE(WaitUntil([&] { return !errors.empty() && pending.has_value(); }));
    EXPECT_EQ(errors[0].first, ChromiumWebView::ERROR_BROWSER_STOPPED);
    EXPECT_NE(errors[0].second.find("stopped (signal 9)"), std::string::npos) << errors[0].second;
    EXPECT_NE(errors[0].second.find(quorvel::engine::BrowserProcess::Locate()), std::string::npos)
        << "the report names the browser: " << errors[0].second;
    EXPECT_EQ(pending->resultCode, ChromiumWebView::RESULT_NO_BROWSER);
    // Checked without a further wait: by the time the loss is reported, the process must already
    // be reaped and its profile folder removed.
    EXPECT_TRUE(ProcessGone(first));
    EXPECT_FALSE(std::filesystem::exists(profile));

    LoadAndWait(view, Url("/page.html"));
    EXPECT_NE(view->browserPid(), first);
    EXPECT_EQ(Evaluate(view, "document.body.textContent").data, "up");
    // Still the one error from the kill: starting the new browser must not report another.
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(WebViewTest, AHungBrowserIsStoppedOnRequestAndTheNextLoadStartsANewOne) {
    Serve("/page.html", "<html><body>up</body></html>");
    ChromiumWebView* view = MakeView();
    LoadAndWait(view, Url("/page.html"));
    pid_t first = view->browserPid();
    std::optional<quorvel::engine::WebViewResult> pending;
    view->EvaluateJavaScript("new Promise(function () {})",
                             [&](const quorvel::engine::WebViewResult& r) { pending = r; });
    // The browser is healthy here and no signal is sent by the test; the view has to end it. The
    // reason given is expected back in the text of the page error.
    view->RestartBrowser("no answer to evaluations for 10 s");
    ASSERT_TRUE(WaitUntil([&] { return !errors.empty() && pending.has_value(); }));
    EXPECT_EQ(errors[0].first, ChromiumWebView::ERROR_BROWSER_STOPPED);
    EXPECT_NE(errors[0].second.find("no answer to evaluations"), std::string::npos) << errors[0].second;
    EXPECT_EQ(pending->resultCode, ChromiumWebView::RESULT_NO_BROWSER);
    EXPECT_TRUE(ProcessGone(first));

    LoadAndWait(view, Url("/page.html"));
    EXPECT_NE(view->browserPid(), first);
    EXPECT_EQ(Evaluate(view, "document.body.textContent").data, "up");
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(WebViewTest, ALoadFailureNamesTheAddressWithoutItsQuery) {
    // The test relies on nothing listening on port 9 of the loopback address. It waits for the
    // error and not with LoadAndWait, which expects the page to complete.
    ChromiumWebView* view = MakeView();
    view->Load("http://127.0.0.1:9/page?game_id=g&public_key=secret");
    ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
    EXPECT_NE(errors[0].second.find("http://127.0.0.1:9/page"), std::string::npos) << errors[0].second;
    // The address may appear up to "/page", but nothing of "?game_id=g&public_key=secret", since
    // the query can carry keys that do not belong in an error text.
    EXPECT_EQ(errors[0].second.find("secret"), std::string::npos) << errors[0].second;
}

TEST_F(WebViewTest, DestroyingTheViewEndsTheBrowser) {
    ChromiumWebView* view = MakeView();
    // An answer proves that the browser is up, so the pid and profile read next belong to a
    // running process. They must be read before Destroy, as the view goes with its object.
    ASSERT_EQ(Evaluate(view, "'0'").data, "0");
    pid_t pid = view->browserPid();
    std::string profile = view->browserProfile();
    ASSERT_TRUE(std::filesystem::exists(profile));
    quorvel::engine::GameObject::Destroy(&view->gameObject());
    // The destruction takes effect when a frame runs. The browser's main process must be gone
    // right after it, while its helpers get up to five seconds.
    RunFrames(1);
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_TRUE(WaitUntil([&] { return LiveInGroup(pid) == 0; }, 5))
        << "helpers of the browser are left";
    EXPECT_FALSE(std::filesystem::exists(profile));
}

TEST_F(WebViewTest, ProcessExitEndsTheBrowser) {
    // EXPECT_EXIT runs its block in a child process, whose changes to variables never reach this
    // one. The pid and profile path therefore come back through a file in the data folder.
    std::string note = dataDir + "/profile.txt";
    EXPECT_EXIT(
        {
            ChromiumWebView* view = MakeView();
            if (Evaluate(view, "'0'").data != "0")
                ::_exit(3);
            std::ofstream(note) << view->browserPid() << "\n" << view->browserProfile();
            std::exit(0);  // no destruction of the scene: the exit handler must clean up
        },
        ::testing::ExitedWithCode(0), "");
    // EXPECT_EXIT returns after the child has ended, so the note is complete and the exit handler
    // has run. Extraction stops at whitespace: the pid comes from the first line, the path from
    // the second.
    std::ifstream in(note);
    pid_t pid = 0;
    std::string profile;
    in >> pid >> profile;
    ASSERT_GT(pid, 0);
    // Without this check an empty path would pass the next one, as it names no existing file.
    EXPECT_FALSE(profile.empty());
    EXPECT_FALSE(std::filesystem::exists(profile));
}

}  // namespace
