// What the game hears of the client's link to its page: the state and, while
// it is down, why and when the client tries again by itself.
#pragma once

#include <string>

namespace quorvel {

/// The client's connection to the Quorvel page.
enum class ConnectionState {
    /// The page is loading (at start-up, and after the view was replaced).
    Connecting = 0,
    /// The page reported ready: commands are sent.
    Ready = 1,
    /// The page could not be loaded or did not report ready; commands wait.
    Unreachable = 2,
    /// The browser stopped, could not start or stopped answering; a new one
    /// is started. Commands wait.
    BrowserRestarting = 3,
};

/// A change of the connection state, raised by Events::OnConnectionStateChanged.
struct ConnectionStateEvent {
    ConnectionState state = ConnectionState::Connecting;
    /// Seconds until the client tries again by itself; 0 when it does not wait.
    double next_try_seconds = 0;
    /// What failed and where (no query, no token); "" while all is well.
    std::string reason;

    ConnectionState State() const { return state; }
    double NextTryInSeconds() const { return next_try_seconds; }
    const std::string& Reason() const { return reason; }
    bool operator==(const ConnectionStateEvent&) const = default;
};

/// "connecting", "ready", "unreachable", "browser restarting".
const char* ConnectionStateName(ConnectionState state);

}  // namespace quorvel
