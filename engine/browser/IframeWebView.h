// The browser build's web view: the page in an iframe laid over the game's
// canvas. The page comes from the game's own origin, so commands are
// evaluated in the iframe's window directly; the page's messages arrive as
// window messages (the page posts them to a game that frames it), and links
// to the message scheme in a loaded HTML text (the error page) are caught
// on click. Only the frame's own window, from a trusted origin, is heard.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "quorvel/engine/web/WebView.h"

namespace quorvel::engine {

class IframeWebView : public WebView {
public:
    static constexpr const char* RESULT_OK = "0";
    /// The script threw; data is the exception's text.
    static constexpr const char* RESULT_SCRIPT_ERROR = "1";
    /// No page could take the script (none loaded, or it failed to load).
    static constexpr const char* RESULT_PAGE_ERROR = "2";

    ~IframeWebView() override;
    /// Makes this the app's web view (WebView::SetFactory).
    static void InstallAsFactory();

    void Awake() override;
    void OnDestroy() override;
    void Load(const std::string& url) override;
    void LoadHTMLString(const std::string& html, const std::string& baseUrl) override;
    void EvaluateJavaScript(const std::string& script, EvaluateCallback completion) override;
    std::string CurrentUrl() const override { return m_Url; }
    void Show(bool fade, WebViewEdge edge, float duration, std::function<void()> completion) override;
    void Hide(bool fade, WebViewEdge edge, float duration, std::function<void()> completion) override;
    void UpdateFrame() override;
    void SetBackgroundColor(const Color& color) override;
    /// The safe area of the browser's screen (env(safe-area-inset-*)), in canvas pixels.
    std::string SafeArea() const override;

private:
    void Poll();
    void ApplyLook();
    int m_Frame = 0;
    std::string m_Url;
    int m_Poller = 0;
    int m_NextEval = 1;
    std::map<int, EvaluateCallback> m_Evaluations;
    bool m_LastCloseVisible = false;
    std::string m_LastCloseLook;
};

}  // namespace quorvel::engine
