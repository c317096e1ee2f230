// Login and logout through the page (not the REST logins of the backend).
// A login's callback tells only whether the page took the command; the
// login itself arrives as the page message "authorised".
#pragma once

#include <string>

#include "quorvel/client/core/QuorvelBaseObject.h"

namespace quorvel {

class Auth : public QuorvelBaseObject {
public:
    /// Front of the queue.
    static void AuthorizeWithCredentials(const std::string& login, const std::string& password,
                                         const std::string& displayName, ResponseCallback doneCallback = nullptr);
    /// Front of the queue.
    static void AuthorizeAsGuest(const std::string& displayName, ResponseCallback doneCallback = nullptr);
    /// Front of the queue.
    static void AuthorizeWithCustomId(const std::string& userName, const std::string& displayName,
                                      ResponseCallback doneCallback = nullptr);
    /// Logs the player out of the page; the page then sends "logged_out".
    static void ForceLogout(ResponseCallback doneCallback = nullptr);
    /// Whether the page has reported a signed-in player.
    static bool IsAuthorized();
};

}  // namespace quorvel
