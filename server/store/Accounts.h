// Players, their login identities and their tokens. Tokens are handed out
// once and kept only as SHA-256 hashes; passwords only as Argon2id hashes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/ServiceLimits.h"
#include "server/db/Database.h"
#include "server/store/GroupWriter.h"
#include "server/store/HashBudget.h"
#include "server/store/LoginThrottle.h"
#include "server/store/TokenRetirement.h"

namespace devserver {

struct TokenPair {
    std::string accessToken;
    std::string refreshToken;
};

// Who an access token belongs to.
struct Principal {
    int64_t playerId = 0;
    std::string gameId;
};

class Accounts {
public:
    Accounts(Database& db, const ServiceLimits& limits)
        : m_db(db),
          m_limits(limits),
          m_hashing(limits.hashMemoryBytes),
          m_nameFailures(NameRules(), limits.clock),
          m_addressFailures(AddressRules(), limits.clock),
          m_tokenWrites(db) {}

    // Throttled: too many failures of this name or from this address, try
    // again in `retryAfter` seconds. Busy: the memory for password hashes
    // stayed spent for HASH_PATIENCE.
    enum class NameLogin { Ok, WrongPassword, Throttled, Busy };
    // Creates the account on first use, checks the password after. A
    // throttled attempt is refused before any hash is made; a success
    // clears the name's failures (an address's only age out, so that one
    // account of the guesser's own cannot reset them).
    NameLogin LoginByName(const std::string& gameId, const std::string& name,
                          const std::string& password, const std::string& address,
                          int64_t& playerId, int64_t& retryAfter);
    // The player of this device, created on first use.
    int64_t LoginByDevice(const std::string& gameId, const std::string& deviceId);
    // Creates the name account unless it exists; an existing one keeps its password.
    void EnsureNameAccount(const std::string& gameId, const std::string& name,
                           const std::string& password);

    // Fresh tokens for the player of this device or portal user, who is
    // created on first use (for a portal user, the caller has verified
    // the portal's signature). A new player and its tokens are written in
    // one transaction, shared with the token writes of concurrent logins.
    TokenPair DeviceLogin(const std::string& gameId, const std::string& deviceId);
    TokenPair PortalLogin(const std::string& gameId, const std::string& userId);

    // Mints a fresh access and refresh token for the player, retiring its
    // oldest past ServiceLimits::liveTokensPerPlayer. Tokens work for
    // ServiceLimits::tokenLifetime; then they answer as unknown ones do.
    TokenPair IssueTokens(int64_t playerId);
    // The owner of an access token, or nothing. On a database of this
    // service alone, known tokens are remembered for TOKEN_CACHE_TTL, so
    // most requests skip the lookup, and code that deletes tokens must call
    // ForgetCachedTokens; on a shared one every request asks the table.
    std::optional<Principal> Authenticate(const std::string& accessToken);
    // Drops every remembered token (after tokens were deleted).
    void ForgetCachedTokens();

    static constexpr std::chrono::seconds TOKEN_CACHE_TTL{30};
    static constexpr std::chrono::milliseconds HASH_PATIENCE{10000};
    // Failed password logins: per name, and (more freely, since players
    // share addresses) per client address.
    static LoginThrottle::Rules NameRules() { return {}; }
    static LoginThrottle::Rules AddressRules() {
        LoginThrottle::Rules rules;
        rules.failuresToLock = 20;
        return rules;
    }
    HashBudget& Hashing() { return m_hashing; }
    // Device and portal identities remembered in memory: an identity never
    // moves to another player, so a remembered one is never stale.
    static constexpr size_t IDENTITY_CACHE_MAX = 200000;
    static constexpr size_t TOKEN_CACHE_MAX = 100000;
    // The player of an identity, or nothing.
    std::optional<int64_t> FindPlayer(const std::string& gameId, const std::string& kind,
                                      const std::string& subject);

private:
    // The player of (game, kind, subject); created with `secretHash` when new.
    int64_t FindOrCreate(const std::string& gameId, const std::string& kind,
                         const std::string& subject, const std::optional<std::string>& secretHash,
                         bool& created);

    TokenPair IdentityLogin(const std::string& gameId, const std::string& kind,
                            const std::string& subject);
    // The player of (game, kind, subject) inside a write transaction,
    // created when new.
    static int64_t PlayerIn(Connection& c, const std::string& gameId, const std::string& kind,
                            const std::string& subject);

    struct CachedPrincipal {
        Principal who;
        std::chrono::steady_clock::time_point until;
        int64_t expiresAt = 0;  // the token's end, on the service's clock
    };
    // Drops these token hashes from the cache (they were deleted).
    void Forget(const std::vector<std::string>& hashes);
    // Deletes expired tokens now and then.
    void PruneExpired(int64_t now);

    std::optional<int64_t> CachedIdentity(const std::string& key);
    void RememberIdentity(const std::string& key, int64_t playerId);

    // A password hash made under the budget; nothing when it stayed spent.
    std::optional<std::string> HashUnderBudget(const std::string& password);

    Database& m_db;
    const ServiceLimits& m_limits;
    HashBudget m_hashing;
    LoginThrottle m_nameFailures;
    LoginThrottle m_addressFailures;
    std::shared_mutex m_identityMutex;
    std::unordered_map<std::string, int64_t> m_identities;  // game, kind, subject -> player
    GroupWriter m_tokenWrites;  // the tokens of concurrent logins share a commit
    TokenRetirement m_accessExpiry;
    TokenRetirement m_refreshExpiry;
    std::shared_mutex m_cacheMutex;
    std::unordered_map<std::string, CachedPrincipal> m_cache;  // by token hash
};

}  // namespace devserver
