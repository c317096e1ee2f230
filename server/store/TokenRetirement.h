// Keeps the token table small: a login retires its player's oldest tokens
// of the same kind past the few that may stay live, and expired tokens of
// every player are deleted now and then. Both answer which token hashes
// they deleted, so that a cache of known tokens can forget them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/db/Database.h"

namespace devserver {

class TokenRetirement {
public:
    // Inside the login's transaction, after `newestHash` was inserted:
    // deletes the player's tokens of `kind` but the `keep` newest (the new
    // one always among them). Returns the deleted hashes.
    static std::vector<std::string> RetireOldest(Connection& c, int64_t playerId, const std::string& kind,
                                                 const std::string& newestHash, size_t keep);

    // Deletes tokens of `kind` created before `cutoff` (seconds), at most
    // once per PRUNE_EVERY_SECONDS of `now`; the deleted hashes.
    std::vector<std::string> PruneExpired(Database& db, const std::string& kind, int64_t cutoff, int64_t now);

    static constexpr int64_t PRUNE_EVERY_SECONDS = 60;

private:
    std::atomic<int64_t> m_lastPrune{0};
};

}  // namespace devserver
