// Login commands go to the front of the queue.
#include "quorvel/client/core/Auth.h"

namespace quorvel {

using C = quorvel::Command;

void Auth::AuthorizeWithCredentials(const std::string& login, const std::string& password,
                                    const std::string& displayName, ResponseCallback doneCallback) {
    // All three logins take the high-priority path. The braces hold the page call's arguments in
    // the order given here, so reordering them changes what the page receives.
    EvalCodeHighPriority(C::AuthorizeWithCredentials, std::move(doneCallback), {login, password, displayName});
}

void Auth::AuthorizeAsGuest(const std::string& displayName, ResponseCallback doneCallback) {
    EvalCodeHighPriority(C::AuthorizeAsGuest, std::move(doneCallback), {displayName});
}

void Auth::AuthorizeWithCustomId(const std::string& userName, const std::string& displayName,
                                 ResponseCallback doneCallback) {
    EvalCodeHighPriority(C::AuthorizeWithCustomId, std::move(doneCallback), {userName, displayName});
}

// Unlike the logins this takes the plain EvalCode path, with no precedence.
void Auth::ForceLogout(ResponseCallback doneCallback) { EvalCode(C::ForceLogout, std::move(doneCallback)); }

// May still be false while a login's doneCallback runs, since that callback does not report the
// login itself.
bool Auth::IsAuthorized() { return QuorvelSystem::IsAuthorized(); }

}  // namespace quorvel
