// The state half of the web view, shared by every implementation.
#include "quorvel/engine/web/WebView.h"

#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"

namespace quorvel::engine {

namespace {
// Holds the visibility, frame and transition state and leaves the page itself to subclasses. AddTo
// builds a view through the factory, so SetFactory has to come first; Start then loads startUrl,
// shows the view if asked and applies the frame. Show and Hide only record the new state with its
// start time and pass their completion to a timed task.
WebView::Factory& TheFactory() {
    static WebView::Factory f;
    return f;
}

// Takes the completion by value, so that the coroutine keeps its own copy alive across the wait.
Task RunAfter(std::function<void()> completion, float duration) {
    co_await WaitRealtime(duration);
    completion();
}
}  // namespace

void WebViewLogger::Write(int lineLevel, const std::string& text) const {
    // Lower numbers are more severe: at level Warning (2) an Error line (1) passes and an Info
    // line (3) is dropped.
    if (level <= Off || lineLevel > level) return;
    if (lineLevel <= Error) Log::Error(text);
    else if (lineLevel == Warning) Log::Warning(text);
    else Log::Info(text);
}

void WebView::SetFactory(Factory factory) { TheFactory() = std::move(factory); }

WebView* WebView::AddTo(GameObject& host) {
    if (!TheFactory()) {
        Log::Error("No web view factory is installed");
        return nullptr;
    }
    return TheFactory()(host);
}

void WebView::Start() {
    if (!startUrl.empty()) Load(startUrl);
    if (showOnStart) Show(false, WebViewEdge::None, 0, nullptr);
    UpdateFrame();
}

void WebView::Finish(std::function<void()> completion, float duration) {
    if (!completion) return;
    StartTask(RunAfter(Guarded(*this, std::move(completion)), duration));
}

void WebView::Show(bool fade, WebViewEdge edge, float duration, std::function<void()> completion) {
    m_Shown = true;
    m_Transition = {fade, edge, duration, Time::realtimeSinceStartup(), true};
    Finish(std::move(completion), duration);
}

void WebView::Hide(bool fade, WebViewEdge edge, float duration, std::function<void()> completion) {
    m_Shown = false;
    m_Transition = {fade, edge, duration, Time::realtimeSinceStartup(), false};
    Finish(std::move(completion), duration);
}

void WebView::UpdateFrame() { m_AppliedFrame = frame; }

std::string WebView::SafeArea() const { return Settings::Get("safe_area", ""); }

void WebView::RequestClose() {
    if (onShouldClose) {
        if (!onShouldClose(*this)) return;
    }
    // Also reached when the handler returns true, so a handler need not destroy the view itself.
    GameObject::Destroy(this);
}

}  // namespace quorvel::engine
