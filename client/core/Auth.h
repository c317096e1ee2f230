// Login and logout through the page (not the REST logins of the backend,
// which cloud saves and purchases need: QuorvelApi::Auth).
#pragma once

#include <string>

#include "quorvel/client/core/QuorvelBaseObject.h"

namespace quorvel {

/// Login and logout through the social page.
///
/// A login goes to the front of the page queue and is sent once the page
/// reports ready. Its callback (main thread, inside engine::Loop::Frame) says
/// only whether the page took the command. It never runs before the page
/// is ready (nothing is sent before), and it may run more than once: a page
/// that answers code 5 (`QuorvelNotReady`, it is reloading) keeps the
/// command queued, and the callback runs again when it is sent again. The
/// login itself arrives as
/// Events::OnPlayerAuthorized ("authorised"); page commands that the page
/// refused for want of a player (code 2, `NotAuthorized`) stay queued and
/// follow it. A call before MainController::Init is dropped with an error
/// line and its callback never runs.
class Auth : public QuorvelBaseObject {
public:
    /// Signs in an account of the game with its login and password, showing
    /// `displayName`. Front of the queue; success is Events::OnPlayerAuthorized.
    static void AuthorizeWithCredentials(const std::string& login, const std::string& password,
                                         const std::string& displayName, ResponseCallback doneCallback = nullptr);
    /// Signs in a guest of this device under `displayName` (the same device
    /// gets the same guest back). Front of the queue; success is
    /// Events::OnPlayerAuthorized.
    static void AuthorizeAsGuest(const std::string& displayName, ResponseCallback doneCallback = nullptr);
    /// Signs in the player the game knows as `userName` (its own account id),
    /// showing `displayName`. Front of the queue; success is
    /// Events::OnPlayerAuthorized.
    static void AuthorizeWithCustomId(const std::string& userName, const std::string& displayName,
                                      ResponseCallback doneCallback = nullptr);
    /// Logs the player out of the page; the page then sends "logged_out"
    /// (Events::OnPlayerLoggedOut). The callback says the page took it.
    static void ForceLogout(ResponseCallback doneCallback = nullptr);
    /// Whether the page has reported a signed-in player ("authorised" seen,
    /// no "logged_out" since). False before the page is ready.
    static bool IsAuthorized();
};

}  // namespace quorvel
