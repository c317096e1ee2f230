// The web view on a headless Chromium child process, driven over the
// DevTools protocol through --remote-debugging-pipe. It renders offscreen:
// the media back end composites its screencast pictures and forwards input.
// All pipe I/O is non-blocking and polled once per frame on the main thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorvel/engine/web/BrowserProcess.h"
#include "quorvel/engine/web/DevToolsClient.h"
#include "quorvel/engine/web/WebView.h"

namespace quorvel::engine {

class ChromiumWebView : public WebView {
public:
    // Result codes of an evaluation.
    static constexpr const char* RESULT_OK = "0";
    /// The script threw; `data` is the exception's text.
    static constexpr const char* RESULT_SCRIPT_ERROR = "1";
    /// The page could not run it (it navigated away, the call was refused).
    static constexpr const char* RESULT_PAGE_ERROR = "2";
    /// No browser runs (missing, failed to start, or stopped).
    static constexpr const char* RESULT_NO_BROWSER = "3";

    /// The scheme of the page's messages; navigations to it never load.
    std::string messageScheme = "quorvel";

    ChromiumWebView() = default;
    ~ChromiumWebView() override;

    /// Makes every WebView::AddTo create a ChromiumWebView (the apps' factory).
    static void InstallAsFactory();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void Load(const std::string& url) override;
    void LoadHTMLString(const std::string& html, const std::string& baseUrl) override;
    void EvaluateJavaScript(const std::string& script, EvaluateCallback completion) override;
    std::string CurrentUrl() const override;
    void RestartBrowser(const std::string& why) override;

    void UpdateFrame() override;
    void SetBackgroundColor(const Color& color) override;

    void SetOffscreenRendering(bool on) override;
    const WebViewPicture* LatestPicture() override;
    void SendMouseEvent(WebViewMouseAction action, float x, float y, WebViewMouseButton button,
                        int clickCount, int modifiers) override;
    void SendWheelEvent(float x, float y, float deltaX, float deltaY) override;
    void SendKeyEvent(bool down, const std::string& key, const std::string& code, int keyCode,
                      int modifiers) override;
    void InsertText(const std::string& text) override;

    /// Whether the browser runs and the page is attached.
    bool ready() const { return m_State == State::Ready; }
    /// The browser's process id; -1 when none runs.
    pid_t browserPid() const { return m_Process.pid(); }
    /// The browser's fresh profile folder, removed when the browser stops.
    const std::string& browserProfile() const { return m_Process.profileDir(); }
    /// Screencast frames received so far.
    std::uint64_t picturesReceived() const { return m_PictureSerial; }
    /// Runtime.evaluate sent straight to the page on this view's own pipe,
    /// with nothing of what EvaluateJavaScript adds (its bookkeeping, the
    /// promise wait, the result's conversion): the floor that measurements
    /// of the view and of the client hold them to. `done` gets the reply,
    /// or an error reply at once when no page is attached.
    void EvaluateRaw(const std::string& expression, DevToolsClient::ReplyHandler done);
    /// Any DevTools call on the page's session, for measurements that need
    /// the browser's own tools (a garbage collection, a heap size); as
    /// EvaluateRaw, an error reply at once when no page is attached.
    void CallPage(const std::string& method, nlohmann::json params,
                  DevToolsClient::ReplyHandler done);
    /// Blocks until the browser has sent something or `timeoutMs` passed,
    /// for headless drivers and tests that have nothing else to do meanwhile.
    void WaitForBrowser(int timeoutMs) const { m_DevTools.WaitReadable(timeoutMs); }

private:
    enum class State { NotStarted, Starting, Ready, Failed, Closed };
    struct FrameInfo {
        std::string parent;
        std::string origin;
    };
    struct QueuedEvaluation {
        std::string identifier;
        std::string script;
        EvaluateCallback completion;
    };

    void Poll();
    void DeliverOutbox();
    void Post(std::function<void()> fn) { m_Outbox.push_back(std::move(fn)); }
    void RaisePageError(int code, const std::string& message);

    void EnsureBrowser(bool retryAfterFailure);
    void AttachToPage(const std::string& targetId);
    void OnAttached(const std::string& sessionId, const std::string& targetId);
    void SetUpSession(const std::string& sessionId);
    void BrowserGone(int code, const std::string& message);
    void Shutdown(bool removePoller);
    /// Runs `op` now when the page is attached, or once it is.
    void WhenReady(std::function<void()> op);

    void OnEvent(const std::string& method, const nlohmann::json& params,
                 const std::string& sessionId);
    void OnNavigationRequested(const nlohmann::json& params, const std::string& sessionId);
    void OnNavigationStarted(const nlohmann::json& params, const std::string& sessionId);
    /// Whether this report of a message navigation (request +1, start -1)
    /// is the first of its pair.
    bool FirstOfPair(const std::string& frameId, const std::string& url, int side);
    /// Hands a page message on once its frame is known (reading the frame
    /// tree first when it is not).
    void DeliverWhenKnown(const std::string& frameId, const std::string& url,
                          const std::string& sessionId);
    /// Hands a page message on when its frame speaks for a trusted origin.
    void DeliverMessage(const std::string& frameId, const std::string& url);
    /// Learns every frame of a session's page (parents and origins).
    void ReadFrameTree(const nlohmann::json& tree);
    void OnFrameNavigated(const nlohmann::json& frame);
    void OnRequestPaused(const nlohmann::json& params, const std::string& sessionId);
    void OnScreencastFrame(const nlohmann::json& params);
    void ReportLoadFailure(const std::string& loaderId, const std::string& errorText,
                           const std::string& url);
    void OnMainDocumentResponse(const nlohmann::json& params);
    bool Trusted(const std::string& frameId) const;

    void Navigate(const std::string& url);
    void SendEvaluation(QueuedEvaluation evaluation);
    void ApplyMetrics();
    void ApplyBackground();
    void ApplyScreencast();
    void Send(const std::string& method, nlohmann::json params);

    State m_State = State::NotStarted;
    BrowserProcess m_Process;
    /// The browser binary last started, named in the reports of its end.
    std::string m_Binary;
    DevToolsClient m_DevTools;
    int m_Poller = 0;
    std::string m_Session;
    std::string m_MainFrame;
    std::set<std::string> m_ChildSessions;
    std::map<std::string, FrameInfo> m_Frames;
    /// By frame and address: requests (+1) less starts (-1) of message
    /// navigations, so that each navigation is told once.
    std::map<std::string, int> m_MessageBalance;
    std::set<std::string> m_TrustedOrigins;
    std::string m_RequestedUrl;
    std::string m_CurrentUrl;
    /// The document address (without fragment) and HTML of a pending LoadHTMLString.
    std::optional<std::pair<std::string, std::string>> m_PendingHtml;
    std::set<std::string> m_MainDocuments;
    std::set<std::string> m_ReportedLoads;
    std::vector<std::function<void()>> m_WhenReady;
    std::vector<QueuedEvaluation> m_QueuedEvaluations;
    std::vector<std::function<void()>> m_Outbox;
    std::uint64_t m_NextEvaluation = 1;

    /// The page's renderer crashed; the next load brings up a new one.
    bool m_PageCrashed = false;
    bool m_WantPictures = false;
    bool m_Screencasting = false;
    std::string m_FrameData;
    std::uint64_t m_PictureSerial = 0;
    WebViewPicture m_Picture;
};

}  // namespace quorvel::engine
