// Account and token storage on top of the shared SQL layer.
#include "server/store/Accounts.h"

#include <algorithm>
#include <ctime>

#include "server/store/Crypto.h"
#include "server/store/TokenRetirement.h"

namespace devserver {
namespace {

// Turns logins into player ids and token pairs, and access tokens back into players. An identity
// is looked up by game, kind and subject; a new one gets its player row and identity row in one
// transaction. Name logins and LoginByDevice yield only a player id, which IssueTokens turns into
// tokens, while device and portal logins do both in one write. Authenticate later finds the stored
// hash of a presented token. Two maps, each under its own shared mutex, spare lookups: identities
// are remembered after their commit, and cached tokens are dropped once their rows are deleted.
int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

// NUL cannot occur in a JSON text's decoded game id, so the key is unambiguous.
std::string IdentityKey(const std::string& gameId, const std::string& kind,
                        const std::string& subject) {
    // The separator is a char on purpose: as a string literal, "\0" would append nothing, and "ab"
    // with "c" would then equal "a" with "bc".
    return gameId + '\0' + kind + '\0' + subject;
}

// One statement, so both tokens exist or neither does. The player's
// oldest tokens past the live few go in the same transaction; their hashes
// are returned for the cache to forget.
std::vector<std::string> InsertTokens(Connection& c, const TokenPair& pair, int64_t playerId, int64_t now,
                                      size_t keep) {
    const std::string access = crypto::Sha256Hex(pair.accessToken);
    const std::string refresh = crypto::Sha256Hex(pair.refreshToken);
    // Both rows share $3 and $4, so the two tokens of a pair have the same owner and the same
    // creation time.
    c.Query(
        "INSERT INTO tokens (token_hash, kind, player_id, created_at) "
        "VALUES ($1, 'access', $3, $4), ($2, 'refresh', $3, $4)",
        {access, refresh, playerId, now});
    std::vector<std::string> retired = TokenRetirement::RetireOldest(c, playerId, "access", access, keep);
    // The refresh hashes retired here are not returned, because the cache holds access tokens
    // only.
    TokenRetirement::RetireOldest(c, playerId, "refresh", refresh, keep);
    return retired;
}

}  // namespace

// Looks first, so a known identity costs no write transaction. `created` ends true only when this
// call inserted the identity; LoginByName relies on that to tell a first login from one whose
// password still has to be checked.
int64_t Accounts::FindOrCreate(const std::string& gameId, const std::string& kind,
                               const std::string& subject,
                               const std::optional<std::string>& secretHash, bool& created) {
    created = false;
    if (auto found = FindPlayer(gameId, kind, subject))
        return *found;
    // Another request (or another service on the same database) may create
    // the same identity at the same moment: the identity's key decides, and
    // the loser's transaction, player row and all, is rolled back.
    struct LostRace {};
    try {
        // The player row comes first because the identity row needs its id. Only a "name" identity
        // has a subject fit to display, so other kinds start with an empty name.
        return m_db.Transaction([&](Connection& c) -> int64_t {
            Rows player = c.Query(
                "INSERT INTO players (game_id, display_name, created_at) VALUES ($1, $2, $3) "
                "RETURNING id",
                {gameId, kind == "name" ? subject : std::string(), Now()});
            const int64_t id = player.Int(0, 0);
            SqlValue secret = secretHash ? SqlValue(*secretHash) : SqlValue(nullptr);
            Rows identity = c.Query(
                "INSERT INTO identities (game_id, kind, subject, player_id, secret_hash) VALUES "
                "($1, $2, $3, $4, $5) ON CONFLICT (game_id, kind, subject) DO NOTHING RETURNING "
                "player_id",
                {gameId, kind, subject, id, secret});
            // With DO NOTHING, a conflict returns no row instead of an error. Throwing out of the
            // lambda is what undoes the player insert above.
            if (identity.Empty())
                throw LostRace{};
            created = true;
            return id;
        });
    } catch (const LostRace&) {
        if (auto found = FindPlayer(gameId, kind, subject))
            return *found;
        throw DatabaseError("identity vanished while it was created");
    }
}

std::optional<int64_t> Accounts::FindPlayer(const std::string& gameId, const std::string& kind,
                                            const std::string& subject) {
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query(
            "SELECT player_id FROM identities WHERE game_id = $1 AND kind = $2 AND subject = $3",
            {gameId, kind, subject});
    });
    if (rows.Empty())
        return std::nullopt;
    return rows.Int(0, 0);
}

// The share lives until the function returns, so the memory stays accounted for during the whole
// hash.
std::optional<std::string> Accounts::HashUnderBudget(const std::string& password) {
    auto share = m_hashing.Take(crypto::HashMemoryBytes(), HASH_PATIENCE);
    if (!share)
        return std::nullopt;
    return crypto::HashPassword(password);
}

// An unknown name is registered with the given password, a known one is checked against its stored
// hash. `playerId` is meaningful only with Ok, and `retryAfter` is above zero only with Throttled.
Accounts::NameLogin Accounts::LoginByName(const std::string& gameId, const std::string& name,
                                          const std::string& password, const std::string& address,
                                          int64_t& playerId, int64_t& retryAfter) {
    const std::string nameKey = IdentityKey(gameId, "name", name);
    // The longer wait wins: 5 seconds for the name and 30 for the address give 30. Without an
    // address only the name counts, otherwise all such callers would share one counter.
    retryAfter = std::max(m_nameFailures.WaitSeconds(nameKey),
                          address.empty() ? 0 : m_addressFailures.WaitSeconds(address));
    if (retryAfter > 0)
        return NameLogin::Throttled;
    const std::string find =
        "SELECT player_id, secret_hash FROM identities WHERE game_id = $1 AND kind = 'name' AND "
        "subject = $2";
    Rows rows = m_db.With([&](Connection& c) { return c.Query(find, {gameId, name}); });
    if (rows.Empty()) {
        // Hashed before FindOrCreate opens its transaction, so no transaction is held open during
        // the slow hash or the wait for memory.
        auto hash = HashUnderBudget(password);
        if (!hash)
            return NameLogin::Busy;
        bool created = false;
        playerId = FindOrCreate(gameId, "name", name, *hash, created);
        if (created)
            return NameLogin::Ok;
        // Lost a race with another first login of the same name: check
        // against whatever that one stored.
        rows = m_db.With([&](Connection& c) { return c.Query(find, {gameId, name}); });
    }
    // Reached when the identity was there for FindOrCreate but is gone again; no failure is
    // counted.
    if (rows.Empty())
        return NameLogin::WrongPassword;
    bool matches = false;
    {
        // The share is sized by the cost written in the stored hash, which may differ from that of
        // new hashes. The block ends right after the check, so the memory is given back before the
        // failures are recorded.
        auto share = m_hashing.Take(crypto::VerifyMemoryBytes(rows.Text(0, 1)), HASH_PATIENCE);
        if (!share)
            return NameLogin::Busy;
        matches = crypto::VerifyPassword(password, rows.Text(0, 1));
    }
    if (!matches) {
        m_nameFailures.Failed(nameKey);
        if (!address.empty())
            m_addressFailures.Failed(address);
        return NameLogin::WrongPassword;
    }
    m_nameFailures.Succeeded(nameKey);
    playerId = rows.Int(0, 0);
    return NameLogin::Ok;
}

std::optional<int64_t> Accounts::CachedIdentity(const std::string& key) {
    std::shared_lock lock(m_identityMutex);
    auto it = m_identities.find(key);
    if (it == m_identities.end())
        return std::nullopt;
    return it->second;
}

void Accounts::RememberIdentity(const std::string& key, int64_t playerId) {
    std::unique_lock lock(m_identityMutex);
    // A full cache is emptied whole rather than evicted entry by entry; the price is one table
    // lookup for each identity that returns.
    if (m_identities.size() >= IDENTITY_CACHE_MAX)
        m_identities.clear();
    m_identities.emplace(key, playerId);
}

int64_t Accounts::LoginByDevice(const std::string& gameId, const std::string& deviceId) {
    const std::string key = IdentityKey(gameId, "device", deviceId);
    if (auto known = CachedIdentity(key))
        return *known;
    bool created = false;
    const int64_t player = FindOrCreate(gameId, "device", deviceId, std::nullopt, created);
    RememberIdentity(key, player);
    return player;
}

void Accounts::EnsureNameAccount(const std::string& gameId, const std::string& name,
                                 const std::string& password) {
    if (FindPlayer(gameId, "name", name))
        return;
    bool created = false;
    std::optional<std::string> hash;
    // This function has no Busy answer, so it keeps asking, up to HASH_PATIENCE a turn, until a
    // share is granted.
    while (!(hash = HashUnderBudget(password))) {
    }
    // `created` is ignored: if another caller registered the name meanwhile, that account and its
    // password stand.
    FindOrCreate(gameId, "name", name, *hash, created);
}

TokenPair Accounts::IssueTokens(int64_t playerId) {
    TokenPair pair{crypto::NewToken(), crypto::NewToken()};
    const int64_t now = m_limits.clock();
    std::vector<std::string> retired;
    m_tokenWrites.Run([&](Connection& c) {
        // Assigned, not appended: if the write is applied again after a failed group, the hashes
        // of the rolled-back attempt are replaced.
        retired = InsertTokens(c, pair, playerId, now, m_limits.liveTokensPerPlayer);
    });
    // Only after the commit: until then Authenticate could still read the old rows and put them
    // back in the cache.
    Forget(retired);
    PruneExpired(now);
    return pair;
}

void Accounts::PruneExpired(int64_t now) {
    const int64_t cutoff = now - static_cast<int64_t>(m_limits.tokenLifetime.count());
    Forget(m_accessExpiry.PruneExpired(m_db, "access", cutoff, now));
    m_refreshExpiry.PruneExpired(m_db, "refresh", cutoff, now);
}

void Accounts::Forget(const std::vector<std::string>& hashes) {
    // Returns before locking, since the exclusive lock would hold up every Authenticate reading
    // the cache.
    if (hashes.empty())
        return;
    std::unique_lock lock(m_cacheMutex);
    for (const std::string& hash : hashes)
        m_cache.erase(hash);
}

TokenPair Accounts::DeviceLogin(const std::string& gameId, const std::string& deviceId) {
    // The kind must match the one in LoginByDevice, so that both reach the same identity and the
    // same cache entry.
    return IdentityLogin(gameId, "device", deviceId);
}

TokenPair Accounts::PortalLogin(const std::string& gameId, const std::string& userId) {
    return IdentityLogin(gameId, "portal", userId);
}

TokenPair Accounts::IdentityLogin(const std::string& gameId, const std::string& kind,
                                  const std::string& subject) {
    const std::string key = IdentityKey(gameId, kind, subject);
    // A remembered player needs no identity lookup, only the token write.
    if (auto known = CachedIdentity(key))
        return IssueTokens(*known);
    // A first login would otherwise cost two commits: the player's, then
    // the tokens'.
    TokenPair pair{crypto::NewToken(), crypto::NewToken()};
    int64_t player = 0;
    const int64_t now = m_limits.clock();
    std::vector<std::string> retired;
    m_tokenWrites.Run([&](Connection& c) {
        player = PlayerIn(c, gameId, kind, subject);
        retired = InsertTokens(c, pair, player, now, m_limits.liveTokensPerPlayer);
    });
    // Remembered only once Run has returned: an id from a rolled-back transaction would otherwise
    // stay cached with no player behind it.
    RememberIdentity(key, player);
    Forget(retired);
    PruneExpired(now);
    return pair;
}

// Does the work of FindOrCreate inside a transaction that may also carry other logins. It
// therefore cannot throw to undo a lost race, as that would roll back their writes too, and
// deletes its spare player instead.
int64_t Accounts::PlayerIn(Connection& c, const std::string& gameId, const std::string& kind,
                           const std::string& subject) {
    const std::string find =
        "SELECT player_id FROM identities WHERE game_id = $1 AND kind = $2 AND subject = $3";
    Rows found = c.Query(find, {gameId, kind, subject});
    if (!found.Empty())
        return found.Int(0, 0);
    const int64_t id = c.Query(
                            "INSERT INTO players (game_id, display_name, created_at) VALUES ($1, "
                            "'', $2) RETURNING id",
                            {gameId, Now()})
                           .Int(0, 0);
    Rows identity = c.Query(
        "INSERT INTO identities (game_id, kind, subject, player_id, secret_hash) VALUES ($1, $2, "
        "$3, $4, NULL) ON CONFLICT (game_id, kind, subject) DO NOTHING RETURNING player_id",
        {gameId, kind, subject, id});
    if (!identity.Empty())
        return id;
    // Another service on the same database created the identity meanwhile
    // (PostgreSQL reports the conflict once that one has committed, and
    // the next statement sees its row): the player just made goes again.
    c.Query("DELETE FROM players WHERE id = $1", {id});
    found = c.Query(find, {gameId, kind, subject});
    if (found.Empty())
        throw DatabaseError("identity vanished while it was created");
    return found.Int(0, 0);
}

std::optional<Principal> Accounts::Authenticate(const std::string& accessToken) {
    if (accessToken.empty())
        return std::nullopt;
    const std::string hash = crypto::Sha256Hex(accessToken);
    // The steady clock times the cache entry, so a change of system time cannot stretch it; the
    // service's clock decides the token's own expiry.
    const auto now = std::chrono::steady_clock::now();
    const int64_t wallNow = m_limits.clock();
    // Another service may delete the token at any moment; only the table knows.
    const bool cached = !m_db.SharedWithOthers();
    if (cached) {
        std::shared_lock lock(m_cacheMutex);
        auto it = m_cache.find(hash);
        if (it != m_cache.end() && it->second.until > now && wallNow < it->second.expiresAt)
            return it->second.who;
    }
    // An expired token is refused like an unknown one, whether or not the
    // prune has deleted it yet.
    const int64_t lifetime = static_cast<int64_t>(m_limits.tokenLifetime.count());
    // The kind filter keeps a refresh token from passing as an access token. With a lifetime of
    // 3600, a token created at 1000 is accepted at 4599 (1000 > 999) and refused at 4600, the same
    // edge as `expiresAt` in the cache.
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query(
            "SELECT t.player_id, p.game_id, t.created_at FROM tokens t JOIN players p ON p.id = "
            "t.player_id WHERE t.token_hash = $1 AND t.kind = 'access' AND t.created_at > $2",
            {hash, wallNow - lifetime});
    });
    // Misses are not cached, so a token works as soon as its row is committed.
    if (rows.Empty())
        return std::nullopt;
    Principal who{rows.Int(0, 0), rows.Text(0, 1)};
    if (!cached)
        return who;
    std::unique_lock lock(m_cacheMutex);
    if (m_cache.size() >= TOKEN_CACHE_MAX)
        m_cache.clear();
    // Overwrites an entry whose `until` has passed; emplace would leave the old one in place and
    // each later request would go to the table.
    m_cache[hash] = {who, now + TOKEN_CACHE_TTL, rows.Int(0, 2) + lifetime};
    return who;
}

void Accounts::ForgetCachedTokens() {
    std::unique_lock lock(m_cacheMutex);
    m_cache.clear();
}

}  // namespace devserver
