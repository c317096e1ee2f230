// The web view's supervisor: readiness, the reload with back-off, the
// replacement of a dead or hung browser, and the state it tells.
#include "quorvel/client/core/PageSupervisor.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/web/WebAddress.h"

namespace quorvel {

namespace {

/// Every "?query" in a text cut out up to the next blank: the page's own
/// reports name addresses, and the start address carries the game's keys.
std::string WithoutQueries(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '?') {
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            if (i < text.size()) out += text[i];
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string Seconds(double s) { return std::to_string(static_cast<long>(std::ceil(s))) + " s"; }

}  // namespace

const char* ConnectionStateName(ConnectionState state) {
    switch (state) {
        case ConnectionState::Connecting: return "connecting";
        case ConnectionState::Ready: return "ready";
        case ConnectionState::Unreachable: return "unreachable";
        case ConnectionState::BrowserRestarting: return "browser restarting";
    }
    return "unknown";
}

PageSupervisor::PageSupervisor(Hooks hooks, Backoff backoff)
    : m_Hooks(std::move(hooks)), m_Backoff(std::move(backoff)) {}

std::string PageSupervisor::PageAddress() const {
    engine::WebView* view = m_Hooks.view ? m_Hooks.view() : nullptr;
    return view ? engine::WebAddress::WithoutQuery(view->startUrl) : std::string("(no web view)");
}

void PageSupervisor::Started(double now) {
    m_Phase = Phase::Loading;
    m_LoadStarted = now;
    Tell({ConnectionState::Connecting, 0, ""});
}

void PageSupervisor::PageReady(double /*now*/) {
    m_Phase = Phase::Ready;
    m_Backoff.Reset();
    // One line per change: the first ready, and each return after a failure.
    if (!m_Logged.empty()) engine::Log::Info("Quorvel: the page " + PageAddress() + " is ready again");
    else if (!m_WasReady) engine::Log::Info("Quorvel: the page " + PageAddress() + " is ready");
    m_Logged.clear();
    m_WasReady = true;
    Tell({ConnectionState::Ready, 0, ""});
}

void PageSupervisor::PageFailed(int code, const std::string& message, double now) {
    // One failure per try: the error page, or the report of a browser that
    // was stopped for hanging, adds nothing.
    if (m_Phase == Phase::Waiting) return;
    std::string reason = WithoutQueries(message);
    if (reason.empty()) reason = "page error " + std::to_string(code);
    Failed(engine::WebView::IsBrowserError(code) ? ConnectionState::BrowserRestarting : ConnectionState::Unreachable,
           reason, now);
}

void PageSupervisor::LoadNow(double now) {
    if (m_Phase == Phase::Ready && m_Hooks.pageLost) m_Hooks.pageLost();
    Load(now);
}

void PageSupervisor::Resumed(double now) {
    if (m_Phase == Phase::Waiting) Load(now);
}

void PageSupervisor::Update(double now, bool viewShown) {
    if (m_Phase != Phase::Waiting && !m_Unanswered->empty()) {
        double oldest = now;
        for (const auto& [id, sent] : *m_Unanswered) oldest = std::min(oldest, sent);
        if (now - oldest >= EVALUATION_TIMEOUT) {
            const std::string why = "no answer to evaluations for " + Seconds(EVALUATION_TIMEOUT);
            if (engine::WebView* view = m_Hooks.view ? m_Hooks.view() : nullptr) view->RestartBrowser(why);
            Failed(ConnectionState::BrowserRestarting, "the browser gave " + why, now);
            return;
        }
    }
    // Each try that timed out gives the next one longer, so that a slow
    // network's load is not cut short by the next try for ever.
    const double timeout = std::min(LOAD_TIMEOUT * (1 + m_Backoff.Failures()), MAX_LOAD_TIMEOUT);
    if (m_Phase == Phase::Loading && now - m_LoadStarted >= timeout) {
        Failed(ConnectionState::Unreachable, "the page did not report ready within " + Seconds(LOAD_TIMEOUT), now);
        return;
    }
    // A player who opened the view sees the error page and its retry.
    if (m_Phase == Phase::Waiting && !viewShown && now >= m_NextTry) Load(now);
}

void PageSupervisor::Evaluate(const std::string& script, engine::WebView::EvaluateCallback completion, double now) {
    engine::WebView* view = m_Hooks.view ? m_Hooks.view() : nullptr;
    if (!view) return;
    const uint64_t id = m_NextEvaluation++;
    (*m_Unanswered)[id] = now;
    std::weak_ptr<std::map<uint64_t, double>> unanswered = m_Unanswered;
    view->EvaluateJavaScript(script, [unanswered, id, completion = std::move(completion)](const engine::WebViewResult& r) {
        if (auto map = unanswered.lock()) map->erase(id);
        if (completion) completion(r);
    });
}

void PageSupervisor::Failed(ConnectionState state, const std::string& reason, double now) {
    if (m_Phase == Phase::Ready && m_Hooks.pageLost) m_Hooks.pageLost();
    m_Phase = Phase::Waiting;
    m_Unanswered->clear();
    const double delay = m_Backoff.Next();
    m_NextTry = now + delay;
    const std::string logged = std::string(ConnectionStateName(state)) + "|" + reason;
    if (logged != m_Logged) {
        m_Logged = logged;
        const std::string retry = "; the client tries again by itself, first in " + Seconds(delay) +
                                  ", then at growing pauses up to " + Seconds(Backoff::MAX_DELAY);
        if (state == ConnectionState::BrowserRestarting) {
            engine::Log::Warning("Quorvel: the web view's browser failed for the page " + PageAddress() + ": " +
                                 reason + retry);
        } else {
            engine::Log::Warning("Quorvel: the page " + PageAddress() + " is unreachable: " + reason + retry);
        }
    }
    Tell({state, delay, reason});
}

void PageSupervisor::Load(double now) {
    m_Phase = Phase::Loading;
    m_LoadStarted = now;
    engine::WebView* view = m_Hooks.view ? m_Hooks.view() : nullptr;
    if (view) view->Load(view->startUrl);
}

void PageSupervisor::Tell(ConnectionStateEvent event) {
    if (m_ToldOnce && event == m_Told) return;
    m_Told = std::move(event);
    m_ToldOnce = true;
    if (m_Hooks.stateChanged) m_Hooks.stateChanged(m_Told);
}

}  // namespace quorvel
