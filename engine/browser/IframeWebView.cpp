// The iframe web view: what the frame reports is taken once per frame by a
// loop poller and turned into the WebView's events and completions.
#include "quorvel/engine/browser/IframeWebView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Time.h"

extern "C" {
// Drives one page frame through the qv_frame functions, naming it by an id that is zero before
// Awake and after OnDestroy. Changes of look and the poll once per frame all end in ApplyLook,
// which sends the base class's current state to the frame. A script goes out under a number, and
// its callback waits in m_Evaluations until Poll takes a reply with that number or OnDestroy fails
// it. Callbacks run inside Poll and may destroy the view, so Poll checks for that between items.
int qv_frame_create(const char* scheme);
void qv_frame_destroy(int id);
void qv_frame_load(int id, const char* url);
void qv_frame_load_html(int id, const char* html);
void qv_frame_eval(int id, int evalId, const char* script);
char* qv_frame_take(int id);
void qv_frame_place(int id, int shown, float x, float y, float w, float h, int fade, int edge, float progress);
void qv_frame_style(int id, const char* background, int closeVisible, const char* closeColor, const char* closeImage);
char* qv_safe_area();
}

namespace quorvel::engine {

namespace {
constexpr const char* MESSAGE_SCHEME = "quorvel";

std::string Css(const Color& c) {
    char text[64];
    std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3f)", static_cast<int>(c.r * 255 + 0.5f),
                  static_cast<int>(c.g * 255 + 0.5f), static_cast<int>(c.b * 255 + 0.5f), c.a);
    return text;
}

// Takes ownership of a heap string: it is copied and then freed, so a pointer may be passed here
// only once. Null gives "".
std::string Taken(char* text) {
    if (!text) return "";
    std::string out(text);
    std::free(text);
    return out;
}
}  // namespace

IframeWebView::~IframeWebView() {
    // Covers a view whose OnDestroy never ran; OnDestroy zeroes the id, so the frame is not
    // destroyed twice.
    if (m_Frame) qv_frame_destroy(m_Frame);
}

void IframeWebView::InstallAsFactory() {
    WebView::SetFactory([](GameObject& host) -> WebView* { return host.AddComponent<IframeWebView>(); });
}

void IframeWebView::Awake() {
    m_Frame = qv_frame_create(MESSAGE_SCHEME);
    // The weak token is tested before `this` is used, so a late call of the poller does nothing
    // once the component is gone.
    m_Poller = Loop::AddPoller([this, life = LifeToken()] {
        if (!life.expired()) Poll();
    });
}

void IframeWebView::OnDestroy() {
    Loop::RemovePoller(m_Poller);
    m_Poller = 0;
    if (m_Frame) qv_frame_destroy(m_Frame);
    // Zero also stops ApplyLook, and the loop in Poll when a handler there destroys the view.
    m_Frame = 0;
    // Scripts sent to a page that is gone end as the page's failure.
    auto pending = std::move(m_Evaluations);
    // The loop walks a local map, so a callback that starts another evaluation cannot disturb it.
    for (auto& [id, done] : pending)
        if (done) done({std::to_string(id), RESULT_PAGE_ERROR, "The web view was closed"});
}

void IframeWebView::Load(const std::string& url) {
    m_Url = url;
    qv_frame_load(m_Frame, url.c_str());
}

void IframeWebView::LoadHTMLString(const std::string& html, const std::string& baseUrl) {
    // The base address only becomes what CurrentUrl returns; the frame is given the text alone.
    m_Url = baseUrl;
    qv_frame_load_html(m_Frame, html.c_str());
}

void IframeWebView::EvaluateJavaScript(const std::string& script, EvaluateCallback completion) {
    int id = m_NextEval++;
    // Stored before the script is sent, so the callback is in place whenever the reply comes.
    m_Evaluations.emplace(id, std::move(completion));
    qv_frame_eval(m_Frame, id, script.c_str());
}

void IframeWebView::Show(bool fade, WebViewEdge edge, float duration, std::function<void()> completion) {
    WebView::Show(fade, edge, duration, std::move(completion));
    // ApplyLook reads the base class's state, so it has to follow the base call.
    ApplyLook();
}

void IframeWebView::Hide(bool fade, WebViewEdge edge, float duration, std::function<void()> completion) {
    WebView::Hide(fade, edge, duration, std::move(completion));
    ApplyLook();
}

void IframeWebView::UpdateFrame() {
    WebView::UpdateFrame();
    ApplyLook();
}

void IframeWebView::SetBackgroundColor(const Color& color) {
    WebView::SetBackgroundColor(color);
    // A real look holds at least two line breaks and never equals "", so this forces ApplyLook to
    // send the style again.
    m_LastCloseLook.clear();
    ApplyLook();
}

std::string IframeWebView::SafeArea() const { return Taken(qv_safe_area()); }

void IframeWebView::ApplyLook() {
    if (!m_Frame) return;
    const Rect& r = appliedFrame();
    const Transition& t = transition();
    const double elapsed = Time::realtimeSinceStartup() - t.startedAt;
    // 0.1 s into a transition of 0.4 s gives 0.25, and later times stay at 1. A duration of zero
    // counts as complete, which also avoids the division.
    const float progress = t.duration > 0 ? static_cast<float>(std::clamp(elapsed / t.duration, 0.0, 1.0)) : 1.0f;
    qv_frame_place(m_Frame, shown() && enabled ? 1 : 0, r.x, r.y, r.width, r.height, t.fade ? 1 : 0,
                   static_cast<int>(t.edge), progress);
    // Placement is sent on every call, but the style only when this joined text or the button's
    // visibility has changed.
    std::string look = Css(backgroundColor()) + '\n' + closeButtonColor() + '\n' + closeButtonImage();
    if (look != m_LastCloseLook || closeButtonVisible() != m_LastCloseVisible) {
        m_LastCloseLook = look;
        m_LastCloseVisible = closeButtonVisible();
        qv_frame_style(m_Frame, Css(backgroundColor()).c_str(), closeButtonVisible() ? 1 : 0,
                       closeButtonColor().c_str(), closeButtonImage().c_str());
    }
}

void IframeWebView::Poll() {
    // The frame follows the canvas when the page's layout moves it.
    ApplyLook();
    std::string text = Taken(qv_frame_take(m_Frame));
    if (text.empty()) return;
    // With exceptions off, malformed text parses to a discarded value; that is no array, so the
    // whole batch is dropped.
    nlohmann::json items = nlohmann::json::parse(text, nullptr, false);
    if (!items.is_array()) return;
    auto life = LifeToken();
    for (const auto& item : items) {
        // The token comes first because m_Frame cannot be read once the object is gone.
        if (life.expired() || !m_Frame) return;
        if (auto m = item.find("m"); m != item.end() && m->is_string()) {
            if (onMessageReceived) onMessageReceived(*this, m->get<std::string>());
        } else if (auto r = item.find("r"); r != item.end() && r->is_array() && r->size() == 3) {
            // An id that is no integer becomes 0, which matches nothing because numbering starts
            // at 1.
            int id = (*r)[0].is_number_integer() ? (*r)[0].get<int>() : 0;
            auto it = m_Evaluations.find(id);
            if (it == m_Evaluations.end()) continue;
            EvaluateCallback done = std::move(it->second);
            // Erased before the callback runs, so the callback may start evaluations or destroy
            // the view without leaving a stale iterator.
            m_Evaluations.erase(it);
            WebViewResult result{std::to_string(id), (*r)[1].is_string() ? (*r)[1].get<std::string>() : RESULT_PAGE_ERROR,
                                 (*r)[2].is_string() ? (*r)[2].get<std::string>() : ""};
            if (done) done(result);
        } else if (auto e = item.find("err"); e != item.end() && e->is_array() && e->size() == 3) {
            Logger().Write(WebViewLogger::Error, "The page did not load: " + (*e)[1].get<std::string>());
            if (onPageErrorReceived)
                onPageErrorReceived(*this, (*e)[0].get<int>(), (*e)[1].get<std::string>());
        } else if (item.contains("close")) {
            RequestClose();
        }
    }
}

}  // namespace quorvel::engine
