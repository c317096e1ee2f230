// The embedded web view: a component that holds a web page, shows it over
// the game in a frame rectangle, evaluates JavaScript in it and reports the
// page's messages (its navigations to custom-scheme URLs) and load errors.
//
// This base keeps the state that is the same for every implementation
// (frame, visibility with its transition, close button, background colour,
// safe area, logger); implementations supply the page: loading, evaluating
// and the events. The media back end reads the state to composite the page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/Math.h"

namespace quorvel::engine {

/// The screen edge that a show or hide transition slides from or to.
enum class WebViewEdge { None, Top, Left, Bottom, Right };

/// The outcome of one JavaScript evaluation.
struct WebViewResult {
    /// Identifies the evaluation (unique per web view).
    std::string identifier;
    /// "0" on success; another code when the evaluation failed.
    std::string resultCode;
    /// The value the script returned, as text, or the error text.
    std::string data;
};

/// The latest offscreen picture of the page, for the media back end to
/// composite: rows of 8-bit RGBA, top row first, no padding.
struct WebViewPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    /// Grows with every new picture, so a back end uploads only what changed.
    std::uint64_t serial = 0;
};

/// Mouse button of a forwarded pointer event.
enum class WebViewMouseButton { None, Left, Middle, Right };
/// What a forwarded pointer event does.
enum class WebViewMouseAction { Move, Press, Release };
/// Modifier keys held during a forwarded event (a bit set).
enum WebViewModifiers { WEBVIEW_ALT = 1, WEBVIEW_CTRL = 2, WEBVIEW_META = 4, WEBVIEW_SHIFT = 8 };

/// The web view's own logger: lines pass to the engine log only at or
/// below its level (0 switches it off).
class WebViewLogger {
public:
    enum Level { Off = 0, Error = 1, Warning = 2, Info = 3, Verbose = 4 };
    int level = Info;
    void Write(int lineLevel, const std::string& text) const;
};

class WebView : public Component {
public:
    using MessageHandler = std::function<void(WebView&, const std::string& url)>;
    using PageErrorHandler = std::function<void(WebView&, int code, const std::string& message)>;
    /// Return false to keep the web view open.
    using ShouldCloseHandler = std::function<bool(WebView&)>;
    using EvaluateCallback = std::function<void(const WebViewResult&)>;

    // Page-error codes of the browser itself, besides HTTP statuses
    // (positive) and the browser's network error numbers (negative, above
    // these): who supervises the view tells a dead browser from a failed page.
    static constexpr int ERROR_NO_BROWSER = -1000;
    static constexpr int ERROR_BROWSER_STOPPED = -1001;
    static constexpr int ERROR_PAGE_CRASHED = -1002;
    /// Whether a page-error code says the browser (not the page) failed.
    static constexpr bool IsBrowserError(int code) { return code <= ERROR_NO_BROWSER && code >= ERROR_PAGE_CRASHED; }

    // --- settings, read when the component starts
    /// Loaded when the web view starts.
    std::string startUrl;
    /// Whether the web view shows itself when it starts.
    bool showOnStart = false;

    // --- events
    MessageHandler onMessageReceived;
    PageErrorHandler onPageErrorReceived;
    /// Raised by the web view's own close button. With no handler, the web
    /// view destroys its component.
    ShouldCloseHandler onShouldClose;

    // --- the page (implementations)
    virtual void Load(const std::string& url) = 0;
    /// Loads an HTML text as if it came from `baseUrl`.
    virtual void LoadHTMLString(const std::string& html, const std::string& baseUrl) = 0;
    /// Evaluates JavaScript; the completion runs on a later frame (or at once
    /// when the page cannot take it).
    virtual void EvaluateJavaScript(const std::string& script, EvaluateCallback completion) = 0;
    /// The address of the page now loaded ("" before the first load).
    virtual std::string CurrentUrl() const = 0;
    /// Stops a browser that no longer answers, so that the next Load starts
    /// a new one; raises the page error ERROR_BROWSER_STOPPED. Views without
    /// a browser of their own have nothing to stop.
    virtual void RestartBrowser(const std::string& /*why*/) {}

    // --- window state
    /// Shows the view; the back end animates the transition.
    virtual void Show(bool fade, WebViewEdge edge, float duration, std::function<void()> completion);
    virtual void Hide(bool fade, WebViewEdge edge, float duration, std::function<void()> completion);
    bool shown() const { return m_Shown; }
    /// The frame rectangle in screen pixels; takes effect at UpdateFrame.
    Rect frame;
    virtual void UpdateFrame();
    const Rect& appliedFrame() const { return m_AppliedFrame; }
    virtual void SetBackgroundColor(const Color& color) { m_Background = color; }
    const Color& backgroundColor() const { return m_Background; }
    void SetShowCloseButton(bool visible) { m_CloseButtonVisible = visible; }
    bool closeButtonVisible() const { return m_CloseButtonVisible; }
    /// The close button's image as Base64 text of an image file.
    void SetCloseButtonImage(const std::string& base64) { m_CloseButtonImage = base64; }
    const std::string& closeButtonImage() const { return m_CloseButtonImage; }
    /// The close button's colour as hexadecimal text ("#RRGGBB" or "#RRGGBBAA").
    void SetCloseButtonColor(const std::string& hex) { m_CloseButtonColor = hex; }
    const std::string& closeButtonColor() const { return m_CloseButtonColor; }
    /// The screen's safe area as "top,right,bottom,left" in pixels; "" when
    /// the platform reports none.
    virtual std::string SafeArea() const;
    /// The web view's own close button was pressed.
    void RequestClose();

    /// Transition of the last Show or Hide, for the back end.
    struct Transition {
        bool fade = false;
        WebViewEdge edge = WebViewEdge::None;
        float duration = 0;
        double startedAt = 0;  // real time
        bool showing = false;
    };
    const Transition& transition() const { return m_Transition; }

    WebViewLogger& Logger() { return m_Logger; }

    // --- offscreen rendering and input, for the media back end. Views that
    // draw themselves (or none, in tests) keep these defaults.
    /// Asks the page for offscreen pictures (while on) or stops them.
    virtual void SetOffscreenRendering(bool /*on*/) {}
    /// The latest picture of the page; null before the first one.
    virtual const WebViewPicture* LatestPicture() { return nullptr; }
    /// Pointer events in page pixels, relative to the frame's top-left corner.
    virtual void SendMouseEvent(WebViewMouseAction /*action*/, float /*x*/, float /*y*/,
                                WebViewMouseButton /*button*/, int /*clickCount*/, int /*modifiers*/) {}
    /// A wheel turn at a point; positive deltaY scrolls the page down.
    virtual void SendWheelEvent(float /*x*/, float /*y*/, float /*deltaX*/, float /*deltaY*/) {}
    /// A key that is not text (Enter, Backspace, arrows, Tab, Escape...):
    /// `key` and `code` as in DOM key events, `keyCode` the Windows virtual key.
    virtual void SendKeyEvent(bool /*down*/, const std::string& /*key*/, const std::string& /*code*/,
                              int /*keyCode*/, int /*modifiers*/) {}
    /// Typed text (UTF-8), inserted where the page's focus is.
    virtual void InsertText(const std::string& /*text*/) {}

    void Start() override;

    /// Makes the web view component of the app: the factory that the app
    /// installs (a real browser in the apps, a scripted page in tests).
    using Factory = std::function<WebView*(GameObject&)>;
    static void SetFactory(Factory factory);
    /// Adds a web view to `host` through the factory; null when none is installed.
    static WebView* AddTo(GameObject& host);

protected:
    /// Runs a completion of Show or Hide after its duration (real time).
    void Finish(std::function<void()> completion, float duration);

private:
    bool m_Shown = false;
    Rect m_AppliedFrame;
    Color m_Background{1, 1, 1, 1};
    bool m_CloseButtonVisible = false;
    std::string m_CloseButtonImage;
    std::string m_CloseButtonColor;
    Transition m_Transition;
    WebViewLogger m_Logger;
};

}  // namespace quorvel::engine
