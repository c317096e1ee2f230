// ChromiumWebView against a real headless Chromium: loads and load errors,
// evaluations, page messages in every form, HTML text with a base address.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "quorvel/engine/core/Log.h"
#include "tests/web/WebViewFixture.h"

namespace {

using quorvel::engine::ChromiumWebView;
using webtest::WebViewTest;

// A loopback port that nothing listens on.
int ClosedPort() {
    // The port field stays zero, so the bind lets the kernel choose a free port. The socket never
    // calls listen, and after the close a connection to that port is refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Socket addresses hold both host and port in network byte order, hence htonl here and ntohs
    // on the way back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // getsockname reads the buffer size from len and writes the used size back, so it has to be a
    // variable set beforehand.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Decodes one level only: "%3F" becomes "?", while "%253F" becomes "%3F". A percent sign without
// two hex digits after it, such as a trailing "%3", is copied unchanged.
std::string PercentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own increment steps past the percent sign.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Three ways a page can send a message by navigating to the quorvel scheme. The iframe is removed
// in a timer rather than at once, so that its navigation has started by then.
const char* MESSAGE_PAGE = R"(<!doctype html><html><body><script>
function viaLocation(m) { location.href = 'quorvel://' + m; }
function viaIframe(m) {
  var f = document.createElement('iframe'); f.style.display = 'none'; f.src = 'quorvel://' + m;
  document.body.appendChild(f); setTimeout(function () { f.remove(); }, 0);
}
function viaLink(m) {
  var a = document.createElement('a'); a.href = 'quorvel://' + m; document.body.appendChild(a); a.click(); a.remove();
}
</script></body></html>)";

TEST_F(WebViewTest, LoadsAPageAndReportsLoadErrors) {
    Serve("/page.html", "<html><body><p id=t>hello</p></body></html>");
    ChromiumWebView* view = MakeView();
    LoadAndWait(view, Url("/page.html"));
    EXPECT_EQ(Evaluate(view, "document.getElementById('t').textContent").data, "hello");
    EXPECT_EQ(view->CurrentUrl(), Url("/page.html"));
    // The list has to be empty here, or errors[0] below could come from this first load instead of
    // the refused one.
    EXPECT_TRUE(errors.empty());

    // A closed port: the browser's refused-connection error.
    std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    // Plain Load, because this load is meant to fail; the wait is for the reported error, not for
    // a finished page.
    view->Load(closed);
    ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
    // Each error pairs a code with a text. Network failures carry Chromium's negative net error
    // code, HTTP failures the positive status, as with 404 below.
    EXPECT_EQ(errors[0].first, -102);
    EXPECT_NE(errors[0].second.find("ERR_CONNECTION_REFUSED"), std::string::npos)
        << errors[0].second;
    EXPECT_NE(errors[0].second.find(closed), std::string::npos);

    // An HTTP error status of the document counts as a failed load, once.
    errors.clear();
    view->Load(Url("/missing.html"));
    ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
    // Waits until the 404 answer's document has finished loading, so that a second report for the
    // same load would show up in the count.
    ASSERT_TRUE(
        WaitUntil([&] { return Evaluate(view, "document.readyState").data == "complete"; }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 404);
}

TEST_F(WebViewTest, EvaluationGivesTheValueAsTextOrTheException) {
    Serve("/page.html", "<html><body></body></html>");
    ChromiumWebView* view = MakeView();
    LoadAndWait(view, Url("/page.html"));
    struct Case {
        const char* script;
        const char* code;
        const char* data;
    };
    // Strings come back without quotes, objects as compact JSON, undefined as empty text, and a
    // promise as the value it resolves to. Infinity has no JSON form, yet still arrives as text.
    // The parentheses around {a: ...} make it an object literal; without them JavaScript would
    // read a block.
    const Case cases[] = {
        {"'0'", "0", "0"},
        {R"(JSON.stringify({success: false, error: {code: 2, message: "no \"player\""}}))", "0",
         R"({"success":false,"error":{"code":2,"message":"no \"player\""}})"},
        {"({a: [1, 2], b: 'x'})", "0", R"({"a":[1,2],"b":"x"})"},
        {"40 + 2", "0", "42"},
        {"true", "0", "true"},
        {"null", "0", "null"},
        {"undefined", "0", ""},
        {"'línea\\n\"dos\"'", "0", "línea\n\"dos\""},
        {"Promise.resolve('later')", "0", "later"},
        {"1 / 0", "0", "Infinity"},
    };
    for (const auto& c : cases) {
        quorvel::engine::WebViewResult r = Evaluate(view, c.script);
        EXPECT_EQ(r.resultCode, c.code) << c.script << " -> " << r.data;
        EXPECT_EQ(r.data, c.data) << c.script;
    }
    // A throw is a statement, not an expression, so this also shows that scripts run as whole
    // program text.
    quorvel::engine::WebViewResult thrown = Evaluate(view, "throw new Error('boom')");
    EXPECT_EQ(thrown.resultCode, ChromiumWebView::RESULT_SCRIPT_ERROR);
    EXPECT_NE(thrown.data.find("boom"), std::string::npos) << thrown.data;
    // The page defines no globalReactFunctions, so reading apiAuth from undefined throws a
    // TypeError.
    quorvel::engine::WebViewResult missing = Evaluate(view, "window.globalReactFunctions.apiAuth()");
    EXPECT_EQ(missing.resultCode, ChromiumWebView::RESULT_SCRIPT_ERROR);
    EXPECT_NE(missing.data.find("TypeError"), std::string::npos) << missing.data;
    // The page keeps working after an exception; identifiers never repeat.
    quorvel::engine::WebViewResult a = Evaluate(view, "'a'"), b = Evaluate(view, "'b'");
    EXPECT_EQ(a.data, "a");
    EXPECT_NE(a.identifier, b.identifier);
}

// The raw evaluation that measurements hold the view to reaches the same
// page, and answers at once with an error while no page is attached.
TEST_F(WebViewTest, ARawEvaluationReachesThePageOrFailsAtOnceWithoutOne) {
    ChromiumWebView* view = MakeView();
    nlohmann::json early;
    // The next line checks the result without waiting, so the callback must have run before
    // EvaluateRaw returned. Had it not, early would still be null and contain no "error".
    view->EvaluateRaw("'x'", [&](const nlohmann::json& r) { early = r; });
    EXPECT_TRUE(early.contains("error")) << "no page is attached before the browser is up";
    Serve("/page.html", "<html><body><script>window.mark = 'here';</script></body></html>");
    LoadAndWait(view, Url("/page.html"));
    nlohmann::json reply;
    // A separate flag tells that the callback ran, whatever the reply holds.
    bool done = false;
    view->EvaluateRaw("window.mark", [&](const nlohmann::json& r) {
        reply = r;
        done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    // The reply is the DevTools protocol's message: the outer result belongs to the call, the
    // inner one is the evaluated object with its value. A missing path gives "" and fails the
    // comparison.
    EXPECT_EQ(reply.value("/result/result/value"_json_pointer, ""), "here") << reply.dump();
}

// Each script raises a counter kept on the window, so answers "1" to "5" mean that all five ran in
// the same window, one after another. A script run in a fresh document would answer "1" again.
TEST_F(WebViewTest, EvaluationsBeforeTheBrowserIsUpRunInOrder) {
    ChromiumWebView* view = MakeView();
    std::vector<std::string> order;
    for (int i = 0; i < 5; ++i)
        view->EvaluateJavaScript("window.n = (window.n || 0) + 1; String(window.n)",
                                 [&](const quorvel::engine::WebViewResult& r) { order.push_back(r.data); });
    EXPECT_TRUE(order.empty());  // never inside the call
    ASSERT_TRUE(WaitUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(WebViewTest, EveryMessageFormArrivesAndThePageStays) {
    Serve("/msg.html", MESSAGE_PAGE);
    ChromiumWebView* view = MakeView();
    LoadAndWait(view, Url("/msg.html"));
    // Arguments as a page writes them: JSON whose "?" and "://" are
    // percent-encoded; quotes and spaces either way.
    const std::string args = R"({"text": "say \"hi\" now", "q": "a%3Fb", "u": "http%3A%2F%2Fx"})";
    // The message after exactly one level of decoding: "a%3Fb" turns into "a?b". Comparing decoded
    // text makes it irrelevant whether the browser also encoded the quotes and spaces.
    const std::string expected =
        R"(quorvel://request_reply?{"text": "say \"hi\" now", "q": "a?b", "u": "http://x"})";
    for (const char* form : {"viaLocation", "viaIframe", "viaLink"}) {
        messages.clear();
        // Dumping the text as JSON yields a quoted JavaScript string literal, so its own quotes
        // and backslashes reach the page intact. The final '0' gives the evaluation a known
        // result.
        std::string script =
            std::string(form) + "('request_reply?' + " + nlohmann::json(args).dump() + "); '0'";
        ASSERT_EQ(Evaluate(view, script).data, "0") << form;
        ASSERT_TRUE(WaitUntil([&] { return !messages.empty(); })) << form;
        ASSERT_EQ(messages.size(), 1u) << form;
        EXPECT_EQ(PercentDecode(messages[0]), expected) << form << ": " << messages[0];
    }
    // Had a message been carried out as a real navigation, the address would have changed.
    EXPECT_EQ(view->CurrentUrl(), Url("/msg.html"));
    EXPECT_EQ(Evaluate(view, "location.pathname").data, "/msg.html");

    // Ten in one task: complete and in order, before the evaluation's own result.
    messages.clear();
    size_t seenAtCompletion = 0;
    bool done = false;
    // A browser normally lets a later navigation replace one still pending, so ten assignments in
    // one task are the hard case: each must arrive as its own message.
    view->EvaluateJavaScript("for (var i = 0; i < 10; i++) viaLocation('m?{\"i\":' + i + '}'); '0'",
                             [&](const quorvel::engine::WebViewResult&) {
                                 // The count is taken inside the callback; messages that came
                                 // after the result would be missing from it.
                                 seenAtCompletion = messages.size();
                                 done = true;
                             });
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    EXPECT_EQ(seenAtCompletion, 10u);
    ASSERT_EQ(messages.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(PercentDecode(messages[i]), "quorvel://m?{\"i\":" + std::to_string(i) + "}");
}

TEST_F(WebViewTest, MessagesFromOtherOriginsAreIgnored) {
    // localhost is another origin than 127.0.0.1 (and another site, so the
    // frame runs out of process).
    std::string foreign = Url("/foreign.html");
    foreign.replace(foreign.find("127.0.0.1"), 9, "localhost");
    Serve("/foreign.html",
          "<html><body><script>location.href = "
          "'quorvel://action?{\"exit\":true}';</script></body></html>");
    Serve("/host.html", std::string(MESSAGE_PAGE) + "<iframe src='" + foreign + "'></iframe>");
    // Capturing starts before the load, since the foreign frame sends its message as soon as its
    // script runs.
    quorvel::engine::LogCapture log;
    ChromiumWebView* view = MakeView();
    view->Load(Url("/host.html"));
    // The text stops before the port, which is not fixed.
    const char* ignored = "Ignored a page message from an untrusted frame (http://localhost:";
    // Once this line is logged, the foreign message has been dealt with, so the exact list at the
    // end would show it had it been passed on.
    ASSERT_TRUE(WaitUntil([&] { return log.Contains(ignored); }));
    // A message from the host page itself shows that its own messages still get through after one
    // was ignored.
    EXPECT_EQ(Evaluate(view, "viaLocation('after'); '0'").data, "0");
    ASSERT_TRUE(WaitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages, (std::vector<std::string>{"quorvel://after"}));
}

TEST_F(WebViewTest, HtmlTextLoadsAsIfFromItsBaseAddress) {
    // The script's relative address resolves against /base/doc.html, which makes it
    // /base/helper.js.
    Serve("/base/helper.js", "window.helperLoaded = 'yes';", "text/javascript");
    Serve("/page.html", MESSAGE_PAGE);
    ChromiumWebView* view = MakeView();
    // The document itself is never fetched: the server would answer 404.
    view->LoadHTMLString(
        "<html><body><p id=t>from text é</p><script src='helper.js'></script></body></html>",
        Url("/base/doc.html"));
    ASSERT_TRUE(
        WaitUntil([&] { return Evaluate(view, "document.readyState", 2).data == "complete"; }));
    EXPECT_EQ(Evaluate(view, "location.href").data, Url("/base/doc.html"));
    EXPECT_EQ(Evaluate(view, "document.getElementById('t').textContent").data, "from text é");
    EXPECT_EQ(Evaluate(view, "window.helperLoaded").data, "yes");
    // Fetching /base/doc.html would have brought a 404, which counts as a load error.
    EXPECT_TRUE(errors.empty());

    // A base that is not an address sits beside the page now shown, and may
    // send messages like it (the local error page's retry).
    LoadAndWait(view, Url("/page.html"));
    // "error" replaces the last path segment of /page.html, so the text's address becomes /error.
    view->LoadHTMLString(
        "<html><body><a id=r href='quorvel://action?{\"retry\":true}'>retry</a></body></html>",
        "error");
    // The path is awaited before the ready state, because the page shown until now already reports
    // "complete".
    ASSERT_TRUE(WaitUntil([&] { return Evaluate(view, "location.pathname", 2).data == "/error"; }));
    ASSERT_TRUE(
        WaitUntil([&] { return Evaluate(view, "document.readyState", 2).data == "complete"; }));
    EXPECT_EQ(Evaluate(view, "document.getElementById('r').click(); '0'").data, "0");
    ASSERT_TRUE(WaitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(PercentDecode(messages.back()), "quorvel://action?{\"retry\":true}");
    EXPECT_TRUE(errors.empty());
}

}  // namespace
