// The one owner of the web view's health: it knows whether the page is
// ready, loads the start address again with back-off while it is not (and
// nobody looks at the error page), replaces a browser that died or stopped
// answering, and tells each change of state once. Time is passed in, so it
// is tested with a manual clock and a fixed random source.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "quorvel/client/core/Backoff.h"
#include "quorvel/client/core/ConnectionState.h"
#include "quorvel/engine/web/WebView.h"

namespace quorvel {

class PageSupervisor {
public:
    /// A load that brings no "qv_ready" within this time has failed.
    static constexpr double LOAD_TIMEOUT = 15.0;
    /// The time-out grows by LOAD_TIMEOUT with each failed try, up to this.
    static constexpr double MAX_LOAD_TIMEOUT = 120.0;
    /// A browser that leaves an evaluation unanswered this long is hung.
    static constexpr double EVALUATION_TIMEOUT = 10.0;

    struct Hooks {
        /// The web view, or null once it is gone.
        std::function<engine::WebView*()> view;
        /// The page that was ready is not any more: nothing may be sent to it.
        std::function<void()> pageLost;
        /// The state changed (called once per change).
        std::function<void(const ConnectionStateEvent&)> stateChanged;
    };

    PageSupervisor(Hooks hooks, Backoff backoff);

    /// The view has been given its start address and loads it by itself.
    void Started(double now);
    /// The page reported "qv_ready".
    void PageReady(double now);
    /// The view's page-error event.
    void PageFailed(int code, const std::string& message, double now);
    /// Loads the start address at once (the error page's retry).
    void LoadNow(double now);
    /// The app came back from a pause: a page that is not ready is loaded at once.
    void Resumed(double now);
    /// The per-frame work: time-outs, and the next try when it is due and the
    /// player is not looking at the error page.
    void Update(double now, bool viewShown);

    /// Hands `script` to the view and watches for its answer.
    void Evaluate(const std::string& script, engine::WebView::EvaluateCallback completion, double now);

    const ConnectionStateEvent& Current() const { return m_Told; }
    bool Ready() const { return m_Phase == Phase::Ready; }

private:
    enum class Phase { Loading, Ready, Waiting };

    void Failed(ConnectionState state, const std::string& reason, double now);
    void Load(double now);
    void Tell(ConnectionStateEvent event);
    /// The start address without its query, for the log.
    std::string PageAddress() const;

    Hooks m_Hooks;
    Backoff m_Backoff;
    Phase m_Phase = Phase::Loading;
    double m_LoadStarted = 0;
    double m_NextTry = 0;
    ConnectionStateEvent m_Told;
    bool m_ToldOnce = false;
    bool m_WasReady = false;
    /// The last failure written to the log: a retry that fails the same way
    /// writes nothing.
    std::string m_Logged;
    /// Unanswered evaluations by number, with the time each was handed over;
    /// shared with their completions, which may outlive the supervisor.
    std::shared_ptr<std::map<uint64_t, double>> m_Unanswered = std::make_shared<std::map<uint64_t, double>>();
    uint64_t m_NextEvaluation = 1;
};

}  // namespace quorvel
