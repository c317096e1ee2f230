// The scripted page: rules answer evaluations; results, messages and loads
// are recorded; completions run from a poller at the start of the next frame.
#include "quorvel/engine/web/ScriptedWebView.h"

#include <algorithm>

#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Loop.h"

namespace quorvel::engine {

namespace {
// Answers scripts from a list of rules and delivers the outcomes later through queues.
// EvaluateJavaScript computes its answer at once, but the result waits in m_Due, or in m_Held
// until Release moves it on. One poller, registered by the first view constructed, calls Poll on
// the live views; Poll raises queued errors, then runs completions, then dispatches messages. The
// load methods only record what they were given and set the current address.
ScriptedWebView*& LastView() {
    static ScriptedWebView* last = nullptr;
    return last;
}

// The live views. Never freed, and polled by one poller that is never
// removed: views may outlive the loop's own state at process exit.
std::vector<ScriptedWebView*>& Live() {
    static auto* live = new std::vector<ScriptedWebView*>();
    return *live;
}
}  // namespace

void ScriptedWebView::Install() {
    WebView::SetFactory([](GameObject& host) -> WebView* { return host.AddComponent<ScriptedWebView>(); });
}

ScriptedWebView* ScriptedWebView::Last() { return LastView(); }

ScriptedWebView::ScriptedWebView() {
    LastView() = this;
    static bool polled = false;
    if (!polled) {
        polled = true;
        Loop::AddPoller([] {
            auto views = Live();  // a view may go while another is polled
            for (ScriptedWebView* v : views) {
                // Looks in the live list rather than the copy, because a pointer in the copy
                // dangles once its view has been destroyed.
                if (std::find(Live().begin(), Live().end(), v) != Live().end()) v->Poll();
            }
        });
    }
    Live().push_back(this);
}

ScriptedWebView::~ScriptedWebView() {
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // An older view that still lives is not put back, so Last() stays null until another view is
    // constructed.
    if (LastView() == this) LastView() = nullptr;
}

void ScriptedWebView::Respond(const std::string& pattern, std::string data) {
    Respond([pattern, data = std::move(data)](const std::string& script) -> std::optional<WebViewResult> {
        if (script.find(pattern) == std::string::npos) return std::nullopt;
        // The identifier stays empty here because Answer fills it in for whichever rule matched.
        return WebViewResult{"", "0", data};
    });
}

void ScriptedWebView::Fail(const std::string& pattern, std::string resultCode) {
    Respond([pattern, code = std::move(resultCode)](const std::string& script) -> std::optional<WebViewResult> {
        if (script.find(pattern) == std::string::npos) return std::nullopt;
        return WebViewResult{"", code, "evaluation failed"};
    });
}

void ScriptedWebView::Respond(Responder responder) { m_Responders.push_back(std::move(responder)); }

WebViewResult ScriptedWebView::Answer(const std::string& script, const std::string& id) const {
    // Walks from the newest rule to the oldest, so a test can override a general rule: after
    // Respond("a", "1") and Respond("ab", "2"), a script containing "ab" gets "2".
    for (auto it = m_Responders.rbegin(); it != m_Responders.rend(); ++it) {
        if (auto r = (*it)(script)) {
            r->identifier = id;
            return *r;
        }
    }
    return WebViewResult{id, "0", defaultData};
}

void ScriptedWebView::EvaluateJavaScript(const std::string& script, EvaluateCallback completion) {
    m_Evaluated.push_back(script);
    // The rules run now, not at delivery, so a rule added later does not change a pending result.
    // The id advances for held results too.
    Pending p{std::move(completion), Answer(script, std::to_string(m_NextId++))};
    (holdResults ? m_Held : m_Due).push_back(std::move(p));
}

bool ScriptedWebView::Release(size_t index, std::optional<WebViewResult> result) {
    if (index >= m_Held.size()) return false;
    // Moved out before the erase, which would otherwise destroy the completion along with its
    // entry.
    Pending p = std::move(m_Held[index]);
    m_Held.erase(m_Held.begin() + static_cast<std::ptrdiff_t>(index));
    if (result) {
        // A replacement result keeps the identifier of the evaluation it answers, whatever the
        // caller put there.
        result->identifier = p.result.identifier;
        p.result = *result;
    }
    m_Due.push_back(std::move(p));
    return true;
}

void ScriptedWebView::PostMessage(std::string url) { m_Messages.push_back(std::move(url)); }

void ScriptedWebView::DispatchMessage(const std::string& url) {
    if (onMessageReceived) onMessageReceived(*this, url);
}

void ScriptedWebView::RaisePageError(int code, const std::string& message) {
    if (onPageErrorReceived) onPageErrorReceived(*this, code, message);
}

void ScriptedWebView::RestartBrowser(const std::string& why) {
    ++m_Restarts;
    // The completions dropped here are never called. Results already in m_Due are kept and still
    // arrive at the next poll.
    m_Held.clear();
    m_Errors.push_back("The web view's browser was stopped: " + why);
}

void ScriptedWebView::Load(const std::string& url) {
    m_Loads.push_back(url);
    m_CurrentUrl = url;
}

void ScriptedWebView::LoadHTMLString(const std::string& html, const std::string& baseUrl) {
    m_LastHtml = html;
    m_CurrentUrl = baseUrl;
}

void ScriptedWebView::Poll() {
    // Only what was due before this frame: work done by a completion lands
    // on the next frame, as it would from a browser.
    std::deque<Pending> due;
    due.swap(m_Due);
    std::deque<std::string> messages;
    messages.swap(m_Messages);
    std::vector<std::string> errors;
    errors.swap(m_Errors);
    // A handler may destroy this view, so the token is checked before each callback. The three
    // queues are locals and outlive the view until this call returns.
    auto life = LifeToken();
    for (auto& e : errors) {
        if (life.expired()) return;
        RaisePageError(ERROR_BROWSER_STOPPED, e);
    }
    for (auto& p : due) {
        if (life.expired()) return;
        if (p.completion) p.completion(p.result);
    }
    for (auto& m : messages) {
        if (life.expired()) return;
        DispatchMessage(m);
    }
}

}  // namespace quorvel::engine
