// The Chromium web view: browser start-up and attach, loads, evaluations,
// page messages, load errors, screencast pictures and forwarded input.
#include "quorvel/engine/web/ChromiumWebView.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/web/Base64.h"
#include "quorvel/engine/web/WebAddress.h"

namespace quorvel::engine {

using nlohmann::json;

namespace {

// The object group of evaluation results, released after each exception
// (whose details hold remote objects even with returnByValue).
constexpr const char* EVAL_GROUP = "qv-eval";

// A missing key or a value of another type reads as "", so event handlers can take optional fields
// without testing for them or meeting a type exception.
std::string Str(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// The browser's numbers for the network errors a page load meets most.
int NetErrorCode(const std::string& text) {
    static const std::map<std::string, int> CODES = {
        {"net::ERR_FAILED", -2},
        {"net::ERR_TIMED_OUT", -7},
        {"net::ERR_ACCESS_DENIED", -10},
        {"net::ERR_BLOCKED_BY_CLIENT", -20},
        {"net::ERR_BLOCKED_BY_RESPONSE", -27},
        {"net::ERR_CONNECTION_CLOSED", -100},
        {"net::ERR_CONNECTION_RESET", -101},
        {"net::ERR_CONNECTION_REFUSED", -102},
        {"net::ERR_CONNECTION_ABORTED", -103},
        {"net::ERR_CONNECTION_FAILED", -104},
        {"net::ERR_NAME_NOT_RESOLVED", -105},
        {"net::ERR_INTERNET_DISCONNECTED", -106},
        {"net::ERR_ADDRESS_UNREACHABLE", -109},
        {"net::ERR_CONNECTION_TIMED_OUT", -118},
        {"net::ERR_CERT_COMMON_NAME_INVALID", -200},
        {"net::ERR_CERT_DATE_INVALID", -201},
        {"net::ERR_CERT_AUTHORITY_INVALID", -202},
        {"net::ERR_INVALID_URL", -300},
        {"net::ERR_DISALLOWED_URL_SCHEME", -301},
        {"net::ERR_UNKNOWN_URL_SCHEME", -302},
        {"net::ERR_TOO_MANY_REDIRECTS", -310},
        {"net::ERR_EMPTY_RESPONSE", -324},
        {"net::ERR_FILE_NOT_FOUND", -6},
        {"net::ERR_HTTP_RESPONSE_CODE_FAILURE", -379},
    };
    auto it = CODES.find(text);
    // A text outside the table gets -2, the same number as net::ERR_FAILED. The protocol error
    // texts that Navigate passes on end up here too.
    return it != CODES.end() ? it->second : -2;
}

// Fetch patterns treat '*' and '?' as wildcards and '\' as their escape.
std::string FetchPattern(const std::string& url) {
    std::string out;
    for (char c : url) {
        if (c == '*' || c == '?' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// The text of an evaluation's value: a string as itself, undefined as "",
// anything else as its JSON text.
std::string ValueText(const json& remote) {
    if (Str(remote, "type") == "undefined")
        return "";
    // Values that JSON cannot hold, such as NaN, -0 or a BigInt, arrive in this field as text and
    // without "value", so it is looked at first.
    if (auto u = remote.find("unserializableValue"); u != remote.end() && u->is_string())
        return u->get<std::string>();
    auto v = remote.find("value");
    if (v == remote.end())
        return "";
    if (v->is_string())
        return v->get<std::string>();
    // Compact JSON, so an object reads {"a":1}. The replace handler puts a substitute character
    // where the text is not valid UTF-8; the default handler would throw.
    return v->dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string ExceptionText(const json& details) {
    // A thrown Error has a description, which usually includes its stack. `throw "x"` has only a
    // value, and `throw undefined` has neither, so the general text of the details is used for it.
    if (auto ex = details.find("exception"); ex != details.end() && ex->is_object()) {
        std::string description = Str(*ex, "description");
        if (!description.empty())
            return description;
        if (ex->contains("value"))
            return ValueText(*ex);
    }
    std::string text = Str(details, "text");
    return text.empty() ? "Uncaught exception" : text;
}

}  // namespace

// The poller stays registered here: at process exit the loop may be gone
// before the scene, and the poller's life token already keeps it idle.
ChromiumWebView::~ChromiumWebView() {
    Shutdown(false);
}

void ChromiumWebView::InstallAsFactory() {
    WebView::SetFactory(
        [](GameObject& host) -> WebView* { return host.AddComponent<ChromiumWebView>(); });
}

void ChromiumWebView::Awake() {
    m_Poller = Loop::AddPoller([this, life = LifeToken()] {
        if (!life.expired())
            Poll();
    });
    m_DevTools.SetEventHandler(
        [this](const std::string& method, const json& params, const std::string& session) {
            OnEvent(method, params, session);
        });
}

void ChromiumWebView::Start() {
    // The start address's load starts the browser itself.
    if (startUrl.empty())
        EnsureBrowser(false);
    WebView::Start();
}

void ChromiumWebView::OnDestroy() {
    Shutdown(true);
}

void ChromiumWebView::Shutdown(bool removePoller) {
    if (m_Poller && removePoller)
        Loop::RemovePoller(m_Poller);
    // OnDestroy and the destructor can both come through here; with the handle at zero the second
    // pass does not remove the poller again.
    m_Poller = 0;
    // The client lets go of the pipe before Stop closes that descriptor.
    m_DevTools.Detach();
    m_Process.Stop();
    // Closed is final: EnsureBrowser returns at once in this state, so a late Load or evaluation
    // cannot bring up another browser. Work still waiting is dropped below without running its
    // completions.
    m_State = State::Closed;
    m_WhenReady.clear();
    m_QueuedEvaluations.clear();
    m_Outbox.clear();
}

// --- browser start-up ------------------------------------------------------

void ChromiumWebView::EnsureBrowser(bool retryAfterFailure) {
    // The state goes from NotStarted through Starting to Ready, and BrowserGone moves it to
    // Failed. A start under way or finished is left alone, which lets callers ask for the browser
    // as often as they like.
    if (m_State == State::Starting || m_State == State::Ready || m_State == State::Closed)
        return;
    // Load passes true and so gets a fresh attempt. Evaluations pass false, so a missing browser
    // is not searched for again with each script.
    if (m_State == State::Failed && !retryAfterFailure)
        return;
    // BrowserGone returns early in state Failed. Without this reset, a retry that fails again
    // would raise no page error.
    m_State = State::NotStarted;
    std::string why;
    std::string binary = BrowserProcess::Locate(&why);
    if (binary.empty()) {
        BrowserGone(ERROR_NO_BROWSER, "The web view cannot start: " + why);
        return;
    }
    std::string error;
    if (!m_Process.Start(binary, error)) {
        BrowserGone(ERROR_NO_BROWSER, "The web view cannot start " + binary + ": " + error);
        return;
    }
    m_Binary = binary;
    m_State = State::Starting;
    m_DevTools.Attach(m_Process.fd());
    // The first target of type "page" is used, and one is created only when the list has none. The
    // empty session id addresses the browser itself, as no page is attached yet. The state test
    // drops a reply that comes after the start was given up.
    m_DevTools.Call("Target.getTargets", json::object(), "", [this](const json& reply) {
        if (m_State != State::Starting)
            return;
        for (const auto& info : reply.value("/result/targetInfos"_json_pointer, json::array()))
            if (Str(info, "type") == "page")
                return AttachToPage(Str(info, "targetId"));
        m_DevTools.Call("Target.createTarget", {{"url", "about:blank"}}, "",
                        [this](const json& created) {
                            AttachToPage(created.value("/result/targetId"_json_pointer, ""));
                        });
    });
}

void ChromiumWebView::AttachToPage(const std::string& targetId) {
    // Failed lookups arrive here as an empty id. If the browser has already been given up,
    // BrowserGone ignores the repeated report.
    if (targetId.empty())
        return BrowserGone(ERROR_NO_BROWSER, "The browser offers no page to attach to");
    m_DevTools.Call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}, "",
                    [this, targetId](const json& reply) {
                        if (m_State != State::Starting)
                            return;
                        std::string session = reply.value("/result/sessionId"_json_pointer, "");
                        if (session.empty())
                            return BrowserGone(ERROR_NO_BROWSER,
                                               "Cannot attach to the browser's page: " +
                                                   DevToolsClient::ErrorText(reply));
                        OnAttached(session, targetId);
                    });
}

// Runs for the page's own session and again for an attached child frame's, because these settings
// belong to one session and do not carry over to another.
void ChromiumWebView::SetUpSession(const std::string& sessionId) {
    m_DevTools.Call("Page.enable", json::object(), sessionId);
    // Network events tell loads and their failures; nothing here asks for a
    // response's body, so the browser keeps none (by default the page's
    // renderer holds on to every body it fetched, up to hundreds of MiB).
    m_DevTools.Call(
        "Network.enable",
        {{"maxTotalBufferSize", 0}, {"maxResourceBufferSize", 0}, {"maxPostDataSize", 0}},
        sessionId);
    // Out-of-process frames attach as child sessions, paused until set up, so
    // that their first navigation (maybe a message) is not missed.
    m_DevTools.Call("Target.setAutoAttach",
                    {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}},
                    sessionId);
}

void ChromiumWebView::OnAttached(const std::string& sessionId, const std::string& targetId) {
    m_Session = sessionId;
    m_MainFrame = targetId;  // a page target's main frame has the target's id
    // Must come before the set-up below: Send discards commands in any other state.
    m_State = State::Ready;
    SetUpSession(sessionId);
    // No Emulation.setFocusEmulationEnabled: with it the headless shell's
    // renderers crash now and then under load.
    Send("Page.bringToFront", json::object());
    ApplyBackground();
    ApplyMetrics();
    ApplyScreencast();
    // The list is moved out first, because an operation that ends in BrowserGone clears
    // m_WhenReady, which would break a loop running over the member itself.
    auto ops = std::move(m_WhenReady);
    m_WhenReady.clear();
    for (auto& op : ops)
        op();
    // Evaluations go out after the waiting operations. A script queued during start-up is
    // therefore sent after the navigation of a Load queued in the same period, even if the script
    // was asked for first.
    auto evaluations = std::move(m_QueuedEvaluations);
    m_QueuedEvaluations.clear();
    for (auto& e : evaluations)
        SendEvaluation(std::move(e));
}

void ChromiumWebView::BrowserGone(int code, const std::string& message) {
    if (m_State == State::Failed || m_State == State::Closed)
        return;  // reported already
    // Set before FailPending, since reply handlers look at the state: evaluations choose
    // RESULT_NO_BROWSER by it, and Navigate's handler stays silent, so that a dead browser is not
    // also reported as a failed load.
    m_State = State::Failed;
    m_DevTools.FailPending(message);  // pending evaluations complete with RESULT_NO_BROWSER
    m_DevTools.Detach();
    m_Process.Stop();
    m_Session.clear();
    m_ChildSessions.clear();
    m_Frames.clear();
    m_PendingHtml.reset();
    m_Screencasting = false;
    m_WhenReady.clear();
    // These were not sent yet, so FailPending does not know them; their completions are posted
    // here with the same code and message.
    auto evaluations = std::move(m_QueuedEvaluations);
    m_QueuedEvaluations.clear();
    for (auto& e : evaluations)
        Post([e = std::move(e), message] {
            if (e.completion)
                e.completion({e.identifier, RESULT_NO_BROWSER, message});
        });
    Logger().Write(WebViewLogger::Error, message);
    RaisePageError(code, message);
}

void ChromiumWebView::WhenReady(std::function<void()> op) {
    // Starts the browser if it has not been tried. After a failure `op` is dropped, which is why
    // Load calls EnsureBrowser(true) before coming here.
    EnsureBrowser(false);
    if (m_State == State::Ready)
        op();
    else if (m_State == State::Starting)
        m_WhenReady.push_back(std::move(op));
}

void ChromiumWebView::Send(const std::string& method, json params) {
    // Outside Ready the command is dropped without a report. m_Session is empty then, and an empty
    // session would address the browser instead of the page.
    if (m_State == State::Ready)
        m_DevTools.Call(method, std::move(params), m_Session);
}

void ChromiumWebView::RestartBrowser(const std::string& why) {
    if (m_State != State::Starting && m_State != State::Ready)
        return;
    // Leaves the view in Failed with the reason reported; no new browser is started here. The next
    // Load does that through EnsureBrowser(true).
    BrowserGone(ERROR_BROWSER_STOPPED, "The web view's browser " + m_Binary + " was stopped: " + why);
}

// --- the frame's poll -----------------------------------------------------

void ChromiumWebView::Poll() {
    if (m_State == State::Starting || m_State == State::Ready) {
        // A closed pipe skips the Alive test, leaving `status` empty, so AwaitEnd gives the child
        // up to 500 ms to end and tell its exit code or signal. This blocks the frame, but only
        // once per browser. If Alive itself saw the end, `status` is filled already and there is
        // no wait.
        bool open = m_DevTools.Poll();
        std::string status;
        if (!open || !m_Process.Alive(&status)) {
            if (status.empty())
                m_Process.AwaitEnd(500, &status);
            BrowserGone(ERROR_BROWSER_STOPPED,
                        "The web view's browser " + m_Binary + " stopped" +
                            (status.empty() ? std::string() : " (" + status + ")"));
        }
    }
    // Outside the state test, so that errors and completions posted by BrowserGone are still
    // delivered once the state is Failed.
    DeliverOutbox();
}

void ChromiumWebView::DeliverOutbox() {
    // A callback may destroy this view. The token is tested before each call, and on expiry the
    // method returns without touching a member again.
    auto life = LifeToken();
    while (!m_Outbox.empty()) {
        // The batch is moved to a local, so a callback may add entries without disturbing the
        // inner loop. The outer loop then delivers those too, in the same frame; a callback that
        // posts itself again each time would keep it from ending.
        auto box = std::move(m_Outbox);
        m_Outbox.clear();
        for (auto& fn : box) {
            if (life.expired())
                return;
            // An exception is logged and ends only its own callback; the rest of the batch still
            // runs.
            try {
                fn();
            } catch (const std::exception& e) {
                Log::Error(std::string("Web view callback failed: ") + e.what());
            } catch (...) {
                Log::Error("Web view callback failed");
            }
        }
    }
}

void ChromiumWebView::RaisePageError(int code, const std::string& message) {
    // The handler is tested when the error is delivered, not when it is raised, so one set or
    // cleared in between is respected.
    Post([this, code, message] {
        if (onPageErrorReceived)
            onPageErrorReceived(*this, code, message);
    });
}

// --- the page -------------------------------------------------------------

void ChromiumWebView::Load(const std::string& url) {
    m_RequestedUrl = url;
    // Until the new document commits, CurrentUrl falls back to the requested address instead of
    // naming the page being left.
    m_CurrentUrl.clear();
    if (std::string origin = WebAddress::OriginOf(url); !origin.empty())
        m_TrustedOrigins.insert(origin);
    EnsureBrowser(true);
    WhenReady([this, url] {
        // HTML from an earlier LoadHTMLString may not have been fetched yet. Left in place, it
        // would be served instead of the real document if this address is the same.
        if (m_PendingHtml) {
            m_PendingHtml.reset();
            Send("Fetch.disable", json::object());
        }
        Navigate(url);
    });
}

void ChromiumWebView::LoadHTMLString(const std::string& html, const std::string& baseUrl) {
    // A base that is not an address ("error") is taken relative to the page
    // now shown, so the text lives beside it; loopback when there is none.
    std::string reference = !m_RequestedUrl.empty() ? m_RequestedUrl : "http://127.0.0.1/";
    std::string url = WebAddress::Resolve(baseUrl, reference);
    m_RequestedUrl = url;
    m_CurrentUrl.clear();
    if (std::string origin = WebAddress::OriginOf(url); !origin.empty())
        m_TrustedOrigins.insert(origin);
    WhenReady([this, html, url] {
        std::string document = WebAddress::WithoutFragment(url);
        m_PendingHtml = std::make_pair(document, html);
        // Interception is switched on before the navigation, otherwise the document's request
        // could go to the network before it can be answered with the stored text.
        Send("Fetch.enable", {{"patterns", json::array({{{"urlPattern", FetchPattern(document)},
                                                         {"requestStage", "Request"}}})}});
        Navigate(url);
    });
}

void ChromiumWebView::Navigate(const std::string& url) {
    // A navigation gives the page a new renderer, so evaluations refused since a crash are
    // accepted again.
    m_PageCrashed = false;
    m_DevTools.Call("Page.navigate", {{"url", url}}, m_Session, [this, url](const json& reply) {
        if (m_State != State::Ready)
            return;  // the browser's own end is reported apart
        // A load that failed on the network is still a successful call whose result has errorText
        // and a loader id. A call the browser refused has "error" and no loader, so it is reported
        // with an empty id.
        std::string errorText = reply.value("/result/errorText"_json_pointer, "");
        if (!errorText.empty())
            ReportLoadFailure(reply.value("/result/loaderId"_json_pointer, ""), errorText, url);
        else if (reply.contains("error"))
            ReportLoadFailure("", DevToolsClient::ErrorText(reply), url);
    });
}

void ChromiumWebView::ReportLoadFailure(const std::string& loaderId, const std::string& errorText,
                                        const std::string& url) {
    // A load superseded by a newer one is not a failure of the page.
    if (errorText == "net::ERR_ABORTED")
        return;
    // One failed load can be told by the navigation's reply, by Network.loadingFailed and by its
    // HTTP status. The first to insert the loader id reports it. An empty id cannot be matched and
    // is reported each time.
    if (!loaderId.empty() && !m_ReportedLoads.insert(loaderId).second)
        return;
    // Without its query: the start address carries the game's keys.
    std::string message = "Cannot load " + WebAddress::WithoutQuery(url) + ": " + errorText;
    Logger().Write(WebViewLogger::Warning, message);
    RaisePageError(NetErrorCode(errorText), message);
}

std::string ChromiumWebView::CurrentUrl() const {
    return m_CurrentUrl.empty() ? m_RequestedUrl : m_CurrentUrl;
}

void ChromiumWebView::EvaluateJavaScript(const std::string& script, EvaluateCallback completion) {
    QueuedEvaluation e{std::to_string(m_NextEvaluation++), script, std::move(completion)};
    EnsureBrowser(false);
    // After a crash the browser still runs and the state stays Ready, but no page is there to
    // answer. The completion runs at once, inside this call, until Navigate clears the flag.
    if (m_State == State::Ready && m_PageCrashed) {
        if (e.completion)
            e.completion({e.identifier, RESULT_PAGE_ERROR, "The web view's page crashed"});
        return;
    }
    if (m_State == State::Ready)
        return SendEvaluation(std::move(e));
    if (m_State == State::Starting)
        return m_QueuedEvaluations.push_back(std::move(e));
    // No browser: the page cannot take it, so the completion runs at once.
    if (e.completion)
        e.completion({e.identifier, RESULT_NO_BROWSER, "The web view has no browser"});
}

void ChromiumWebView::EvaluateRaw(const std::string& expression,
                                  DevToolsClient::ReplyHandler done) {
    // Unlike SendEvaluation this does not wait for promises, and `done` gets the unprocessed
    // reply.
    CallPage("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}},
             std::move(done));
}

void ChromiumWebView::CallPage(const std::string& method, json params,
                               DevToolsClient::ReplyHandler done) {
    if (m_State != State::Ready) {
        // Has the form of a protocol error reply, so `done` needs just one test for "error". It
        // runs before this method returns.
        if (done)
            done(json{{"error", {{"message", "no page is attached"}}}});
        return;
    }
    m_DevTools.Call(method, std::move(params), m_Session, std::move(done));
}

void ChromiumWebView::SendEvaluation(QueuedEvaluation e) {
    // With awaitPromise the reply comes once a returned promise settles: its value is the result,
    // and a rejection arrives as exceptionDetails.
    json params = {{"expression", e.script},
                   {"returnByValue", true},
                   {"awaitPromise", true},
                   {"objectGroup", EVAL_GROUP}};
    m_DevTools.Call(
        "Runtime.evaluate", std::move(params), m_Session,
        [this, e = std::move(e)](const json& reply) {
            WebViewResult result{e.identifier, RESULT_OK, ""};
            if (reply.contains("error")) {
                // Pending calls are failed both when the browser goes and when the page crashes.
                // Only the first sets Failed; a crash leaves Ready and so gives RESULT_PAGE_ERROR.
                result.resultCode =
                    m_State == State::Failed ? RESULT_NO_BROWSER : RESULT_PAGE_ERROR;
                result.data = DevToolsClient::ErrorText(reply);
            } else if (reply.contains("/result/exceptionDetails"_json_pointer)) {
                result.resultCode = RESULT_SCRIPT_ERROR;
                result.data = ExceptionText(reply.at("/result/exceptionDetails"_json_pointer));
                Send("Runtime.releaseObjectGroup", {{"objectGroup", EVAL_GROUP}});
            } else {
                result.data = ValueText(reply.value("/result/result"_json_pointer, json::object()));
            }
            // The completion is copied into the posted function, because the reply handler that
            // owns `e` may be gone when it runs.
            Post([completion = e.completion, result] {
                if (completion)
                    completion(result);
            });
        });
}

// --- events ---------------------------------------------------------------

void ChromiumWebView::OnEvent(const std::string& method, const json& params,
                              const std::string& sessionId) {
    // The level is tested first because dump() builds the whole text, a screencast picture
    // included, before it is cut to 300 bytes.
    if (Logger().level >= WebViewLogger::Verbose)
        Logger().Write(WebViewLogger::Verbose,
                       "DevTools " + sessionId + " " + method + " " + params.dump().substr(0, 300));
    // Lets through the page's session and the children recorded from Target.attachedToTarget. Late
    // events of a session no longer recorded stop here.
    if (sessionId != m_Session && !m_ChildSessions.count(sessionId))
        return;
    if (method == "Page.frameRequestedNavigation") {
        OnNavigationRequested(params, sessionId);
    } else if (method == "Page.frameStartedNavigating") {
        OnNavigationStarted(params, sessionId);
    } else if (method == "Page.frameNavigated") {
        if (auto frame = params.find("frame"); frame != params.end())
            OnFrameNavigated(*frame);
    } else if (method == "Page.navigatedWithinDocument") {
        // Fragment changes and history.pushState load no document, so they send no frameNavigated;
        // the address would go stale without this.
        if (Str(params, "frameId") == m_MainFrame)
            m_CurrentUrl = Str(params, "url");
    } else if (method == "Page.frameAttached") {
        m_Frames[Str(params, "frameId")].parent = Str(params, "parentFrameId");
    } else if (method == "Page.frameDetached") {
        // With "swap" the frame only moves to another renderer. It still exists, so its parent and
        // origin are kept.
        if (Str(params, "reason") != "swap")
            m_Frames.erase(Str(params, "frameId"));
    } else if (method == "Network.responseReceived" && Str(params, "type") == "Document") {
        // The browser now and then leaves out frameNavigated of a document
        // that commits in a new renderer; the response tells the same origin.
        std::string frameId = Str(params, "frameId");
        std::string url = params.value("/response/url"_json_pointer, std::string());
        if (!frameId.empty())
            m_Frames[frameId].origin = WebAddress::OriginOf(url);
        if (sessionId == m_Session)
            OnMainDocumentResponse(params);
    } else if (sessionId != m_Session) {
        // Child frames' sessions only serve messages and frame origins.
    } else if (method == "Page.screencastFrame") {
        OnScreencastFrame(params);
    } else if (method == "Fetch.requestPaused") {
        OnRequestPaused(params, sessionId);
    } else if (method == "Network.requestWillBeSent") {
        // The request that fetches a document has the loader's id as its own. Remembering it lets
        // later network events, which name only a request, be tied to the main frame's load.
        if (Str(params, "type") == "Document" && Str(params, "frameId") == m_MainFrame &&
            Str(params, "requestId") == Str(params, "loaderId"))
            m_MainDocuments.insert(Str(params, "requestId"));
    } else if (method == "Network.loadingFailed") {
        std::string id = Str(params, "requestId");
        // A canceled request was replaced or stopped, so it is not an error. The event carries no
        // address, hence CurrentUrl. The id is forgotten either way.
        if (m_MainDocuments.count(id) && !params.value("canceled", false))
            ReportLoadFailure(id, Str(params, "errorText"), CurrentUrl());
        m_MainDocuments.erase(id);
    } else if (method == "Network.loadingFinished") {
        m_MainDocuments.erase(Str(params, "requestId"));
    } else if (method == "Target.attachedToTarget") {
        std::string child = Str(params, "sessionId");
        // Recorded before the set-up, so that the filter at the top accepts the child's first
        // events.
        m_ChildSessions.insert(child);
        SetUpSession(child);
        // Comes last: the child is paused since it attached, and resuming it before the set-up
        // commands would let its first navigation pass unseen.
        m_DevTools.Call("Runtime.runIfWaitingForDebugger", json::object(), child);
    } else if (method == "Target.detachedFromTarget") {
        m_ChildSessions.erase(Str(params, "sessionId"));
    } else if (method == "Inspector.targetCrashed") {
        const std::string message = "The web view's page crashed";
        m_PageCrashed = true;
        Logger().Write(WebViewLogger::Error, message);
        // Ends the evaluations the crashed page will not answer, while the browser and its other
        // sessions go on.
        m_DevTools.FailSession(m_Session, message);
        RaisePageError(ERROR_PAGE_CRASHED, message);
    }
}

void ChromiumWebView::OnFrameNavigated(const json& frame) {
    std::string id = Str(frame, "id");
    FrameInfo& info = m_Frames[id];
    if (frame.contains("parentId"))
        info.parent = Str(frame, "parentId");
    info.origin = Str(frame, "securityOrigin");
    if (id == m_MainFrame) {
        std::string unreachable = Str(frame, "unreachableUrl");
        m_CurrentUrl =
            unreachable.empty() ? Str(frame, "url") + Str(frame, "urlFragment") : unreachable;
    }
}

void ChromiumWebView::OnMainDocumentResponse(const json& params) {
    int status = params.value("/response/status"_json_pointer, 0);
    std::string id = Str(params, "requestId");
    if (!m_MainDocuments.count(id))
        return;
    // The positive HTTP status is the error code, so 404 reports 404, while network errors are
    // negative. Sharing m_ReportedLoads with ReportLoadFailure keeps a later loadingFailed of the
    // same request from raising a second error.
    if (status >= 400 && m_ReportedLoads.insert(id).second) {
        std::string message =
            "Cannot load " +
            WebAddress::WithoutQuery(params.value("/response/url"_json_pointer, std::string())) +
            ": HTTP status " + std::to_string(status);
        Logger().Write(WebViewLogger::Warning, message);
        RaisePageError(status, message);
    }
}

void ChromiumWebView::OnRequestPaused(const json& params, const std::string& sessionId) {
    std::string requestId = Str(params, "requestId");
    std::string url = WebAddress::WithoutFragment(params.value("/request/url"_json_pointer, ""));
    if (m_PendingHtml && url == m_PendingHtml->first) {
        json headers =
            json::array({{{"name", "Content-Type"}, {"value", "text/html; charset=utf-8"}}});
        // The protocol takes the body as Base64. The charset is stated so that the page is read as
        // UTF-8 even without a meta tag.
        m_DevTools.Call("Fetch.fulfillRequest",
                        {{"requestId", requestId},
                         {"responseCode", 200},
                         {"responseHeaders", headers},
                         {"body", Base64::Encode(m_PendingHtml->second)}},
                        sessionId);
        // The text is served once: with it cleared and interception off, a later request for the
        // same address goes to the network.
        m_PendingHtml.reset();
        m_DevTools.Call("Fetch.disable", json::object(), sessionId);
    } else {
        // A paused request waits until it is answered, so one that is not for the stored document
        // has to be let go explicitly.
        m_DevTools.Call("Fetch.continueRequest", {{"requestId", requestId}}, sessionId);
    }
}

}  // namespace quorvel::engine
