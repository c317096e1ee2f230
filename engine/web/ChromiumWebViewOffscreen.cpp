// The Chromium web view's offscreen side: the viewport and background it
// renders with, screencast pictures for the media back end, forwarded input.
#include <algorithm>
#include <cmath>

#include "quorvel/engine/web/ChromiumWebView.h"
#include "quorvel/engine/web/ScreencastDecoder.h"

namespace quorvel::engine {

using nlohmann::json;

namespace {
// Translates the view's size, background colour and input into DevTools commands, and brings the
// page's pictures back. Commands leave through Send, while pictures arrive in OnScreencastFrame,
// which keeps only the newest encoded frame and raises m_PictureSerial. LatestPicture compares
// that serial with the decoded picture's own to decide whether there is anything to decode. The
// screencast follows two flags, the wanted state and the running one, which ApplyScreencast brings
// into line once the page is attached.
constexpr int SCREENCAST_QUALITY = 85;
}  // namespace

void ChromiumWebView::UpdateFrame() {
    WebView::UpdateFrame();
    ApplyMetrics();
}

void ChromiumWebView::SetBackgroundColor(const Color& color) {
    WebView::SetBackgroundColor(color);
    ApplyBackground();
}

void ChromiumWebView::ApplyMetrics() {
    // Rounded to whole pixels: 799.5 becomes 800, while 0.4 becomes 0 and is skipped below,
    // because a zero size would switch the override off instead of setting an empty viewport.
    int width = static_cast<int>(std::lround(appliedFrame().width));
    int height = static_cast<int>(std::lround(appliedFrame().height));
    if (width <= 0 || height <= 0)
        return;
    Send("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
}

void ChromiumWebView::ApplyBackground() {
    const Color& c = backgroundColor();
    // Clamping comes before scaling, so 1.2 gives 255 and 0.5 gives 128. Alpha skips this helper
    // because the protocol takes it as a fraction from 0 to 1.
    auto channel = [](float v) {
        return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    Send("Emulation.setDefaultBackgroundColorOverride", {{"color",
                                                          {{"r", channel(c.r)},
                                                           {"g", channel(c.g)},
                                                           {"b", channel(c.b)},
                                                           {"a", std::clamp(c.a, 0.0f, 1.0f)}}}});
}

void ChromiumWebView::SetOffscreenRendering(bool on) {
    // Recorded first, because ApplyScreencast returns early while the page is not attached and the
    // wish must outlast that.
    m_WantPictures = on;
    EnsureBrowser(false);
    ApplyScreencast();
}

void ChromiumWebView::ApplyScreencast() {
    // Equal flags mean the browser already does what is wanted, so repeated calls send no second
    // start or stop.
    if (m_State != State::Ready || m_WantPictures == m_Screencasting)
        return;
    m_Screencasting = m_WantPictures;
    if (m_Screencasting)
        Send("Page.startScreencast",
             {{"format", "jpeg"}, {"quality", SCREENCAST_QUALITY}, {"everyNthFrame", 1}});
    else
        Send("Page.stopScreencast", json::object());
}

void ChromiumWebView::OnScreencastFrame(const json& params) {
    // Unacknowledged frames stop the screencast after a few, so ack at once.
    m_DevTools.Call("Page.screencastFrameAck", {{"sessionId", params.value("sessionId", 0)}},
                    m_Session);
    auto data = params.find("data");
    // Replaces a frame nobody decoded: three frames between two draws cost one decode. A frame
    // without string data leaves this empty, and LatestPicture then stays with the picture it has.
    m_FrameData = data != params.end() && data->is_string() ? data->get<std::string>() : "";
    ++m_PictureSerial;
}

const WebViewPicture* ChromiumWebView::LatestPicture() {
    // Decoded on demand: a headless run that never draws never pays for it.
    if (!m_FrameData.empty() && m_Picture.serial != m_PictureSerial) {
        if (!ScreencastDecoder::Decode(m_FrameData, m_Picture))
            Logger().Write(WebViewLogger::Warning, "Unreadable screencast frame from the browser");
        // Set even when decoding failed, so a bad frame is warned about once and not tried again
        // on the next draw.
        m_Picture.serial = m_PictureSerial;
        m_FrameData.clear();
    }
    // The pointer is to a member that a later call may decode into, so callers must not treat its
    // contents as fixed.
    return m_Picture.width > 0 ? &m_Picture : nullptr;
}

void ChromiumWebView::SendMouseEvent(WebViewMouseAction action, float x, float y,
                                     WebViewMouseButton button, int clickCount, int modifiers) {
    // Both tables are indexed by the enum's numeric value, so their order must match the enums and
    // a new enumerator needs an entry here.
    static const char* TYPES[] = {"mouseMoved", "mousePressed", "mouseReleased"};
    static const char* BUTTONS[] = {"none", "left", "middle", "right"};
    Send("Input.dispatchMouseEvent", {{"type", TYPES[static_cast<int>(action)]},
                                      {"x", x},
                                      {"y", y},
                                      {"button", BUTTONS[static_cast<int>(button)]},
                                      {"clickCount", clickCount},
                                      {"modifiers", modifiers}});
}

void ChromiumWebView::SendWheelEvent(float x, float y, float deltaX, float deltaY) {
    Send("Input.dispatchMouseEvent",
         {{"type", "mouseWheel"}, {"x", x}, {"y", y}, {"deltaX", deltaX}, {"deltaY", deltaY}});
}

void ChromiumWebView::SendKeyEvent(bool down, const std::string& key, const std::string& code,
                                   int keyCode, int modifiers) {
    // A rawKeyDown produces no character by itself; typed text goes through InsertText.
    json params = {{"type", down ? "rawKeyDown" : "keyUp"},
                   {"key", key},
                   {"code", code},
                   {"windowsVirtualKeyCode", keyCode},
                   {"nativeVirtualKeyCode", keyCode},
                   {"modifiers", modifiers}};
    // Enter is the one non-text key that also types: it submits forms.
    if (down && key == "Enter") {
        params["type"] = "keyDown";
        params["text"] = "\r";
        params["unmodifiedText"] = "\r";
    }
    Send("Input.dispatchKeyEvent", std::move(params));
}

void ChromiumWebView::InsertText(const std::string& text) {
    if (!text.empty())
        Send("Input.insertText", {{"text", text}});
}

}  // namespace quorvel::engine
