// An in-process stand-in for the page, for unit tests of code that drives a
// web view. A test scripts what evaluations return, posts page messages and
// page errors, and reads every evaluated line and every load. Evaluation
// results arrive on the next frame, as they do from a real browser.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/engine/web/WebView.h"

namespace quorvel::engine {

class ScriptedWebView : public WebView {
public:
    /// Answers one evaluated script; none lets the next rule answer.
    using Responder = std::function<std::optional<WebViewResult>(const std::string& script)>;

    /// Installs the web view factory that adds a ScriptedWebView.
    static void Install();
    /// The most recently created one (null when none lives).
    static ScriptedWebView* Last();

    ScriptedWebView();
    ~ScriptedWebView() override;

    // --- scripting the page
    /// Scripts containing `pattern` return `data` (result code "0").
    void Respond(const std::string& pattern, std::string data);
    /// Scripts containing `pattern` fail with `resultCode`.
    void Fail(const std::string& pattern, std::string resultCode);
    /// A rule of its own; rules added later are asked first.
    void Respond(Responder responder);
    /// What a script that no rule answers returns ("0" unless changed).
    std::string defaultData = "0";
    /// While set, results are kept until Release is called.
    bool holdResults = false;
    /// Hands the held result `index` (oldest first) to its caller on the next
    /// frame, optionally with another result. False when there is none.
    bool Release(size_t index = 0, std::optional<WebViewResult> result = std::nullopt);
    size_t HeldCount() const { return m_Held.size(); }

    /// Sends a page message on the next frame, as the page would.
    void PostMessage(std::string url);
    /// Sends a page message now.
    void DispatchMessage(const std::string& url);
    /// Raises a page load error now.
    void RaisePageError(int code, const std::string& message);

    // --- what the page saw
    const std::vector<std::string>& Evaluated() const { return m_Evaluated; }
    void ClearEvaluated() { m_Evaluated.clear(); }
    const std::vector<std::string>& Loads() const { return m_Loads; }
    const std::string& LastHtml() const { return m_LastHtml; }
    /// How often the browser was restarted, and why the last time.
    int BrowserRestarts() const { return m_Restarts; }
    /// The safe area this "platform" reports.
    std::string safeArea;

    // --- WebView
    void Load(const std::string& url) override;
    void LoadHTMLString(const std::string& html, const std::string& baseUrl) override;
    void EvaluateJavaScript(const std::string& script, EvaluateCallback completion) override;
    std::string CurrentUrl() const override { return m_CurrentUrl; }
    std::string SafeArea() const override { return safeArea; }
    /// Forgets held results (a stopped browser answers nothing) and raises
    /// ERROR_BROWSER_STOPPED on the next frame, as a real one would.
    void RestartBrowser(const std::string& why) override;

private:
    struct Pending {
        EvaluateCallback completion;
        WebViewResult result;
    };
    void Poll();
    WebViewResult Answer(const std::string& script, const std::string& id) const;

    std::vector<Responder> m_Responders;
    std::vector<std::string> m_Evaluated;
    std::vector<std::string> m_Loads;
    std::string m_LastHtml;
    std::string m_CurrentUrl;
    std::deque<Pending> m_Due;
    std::deque<Pending> m_Held;
    std::deque<std::string> m_Messages;
    long m_NextId = 1;
    int m_Restarts = 0;
    std::vector<std::string> m_Errors;
};

}  // namespace quorvel::engine
