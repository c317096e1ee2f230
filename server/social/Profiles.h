// Players as the page sees them: page sessions (random tokens kept only as
// hashes), custom-id identities, display names, avatars and public records.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/ServiceLimits.h"
#include "server/db/Database.h"
#include "server/store/TokenRetirement.h"
#include "server/social/BoardCache.h"
#include "server/social/LastSeen.h"

namespace devserver::social {

// A shared version (server/db/SharedVersions) read in the same statement
// as a session: named `prefix`, or with `ofGame` `prefix` + the session's
// game id + `suffix`.
struct VersionAlong {
    std::string prefix;
    bool ofGame = false;
    std::string suffix;
};

// The player behind a page session.
struct PagePlayer {
    int64_t playerId = 0;
    std::string gameId;
    // The versions asked for along with the session, in that order (0 for
    // one never counted), as the database held them once the request had
    // come; empty when the session was not read from a shared database.
    std::vector<int64_t> versions;
};

struct PublicInfo {
    int64_t playerId = 0;
    std::string displayName;
    int avatarId = 0;
    std::string gameId;
    int64_t lastSeen = 0;  // seconds; a page that polls keeps it fresh
};

class Profiles {
public:
    // Avatars of the default set: ids 1..DEFAULT_AVATARS, pictures under /img/avatars/.
    static constexpr int DEFAULT_AVATARS = 12;
    static constexpr size_t MAX_NAME_BYTES = 64;

    // Names and avatars show on the boards of `boards`, which forgets them
    // when they change.
    // Without `limits`, sessions follow the defaults of ServiceLimits.
    explicit Profiles(Database& db, BoardCache* boards = nullptr, const ServiceLimits* limits = nullptr)
        : m_db(db), m_boards(boards), m_limits(limits ? *limits : DefaultLimits()), m_lastSeen(db) {}

    // A new session for the player; the token is handed out once. The
    // player's oldest sessions past ServiceLimits::liveTokensPerPlayer end;
    // a session works for ServiceLimits::sessionLifetime.
    std::string OpenSession(int64_t playerId);
    // The player of a session. On a database of this service alone, known
    // sessions are remembered for SESSION_CACHE_TTL by the hash of their
    // token and CloseSession forgets one; on a shared database every call
    // asks the table, so a session closed anywhere fails everywhere, and
    // the versions of `along` come in the same round trip.
    std::optional<PagePlayer> Authenticate(const std::string& token,
                                           const std::vector<VersionAlong>& along = {});
    void CloseSession(const std::string& token);

    static constexpr std::chrono::seconds SESSION_CACHE_TTL{30};
    static constexpr size_t SESSION_CACHE_MAX = 100000;

    // The player of a custom id (created on first use with `displayName`).
    int64_t LoginByCustomId(const std::string& gameId, const std::string& userName,
                            const std::string& displayName);
    // Gives a player who has none a profile row with a default avatar.
    void EnsureProfile(int64_t playerId);

    void SetDisplayName(int64_t playerId, const std::string& name);
    void SetAvatar(int64_t playerId, int avatarId);
    // The player's page polled now (written within LastSeen::FLUSH_EVERY).
    void Seen(int64_t playerId);
    std::optional<PublicInfo> Find(int64_t playerId);

    // A trimmed display name, or nothing when it is empty, too long or holds
    // control characters.
    static std::optional<std::string> CleanName(const std::string& name);
    // The public id of a player, and back (nothing for a malformed id).
    static std::string QuorvelId(int64_t playerId) { return std::to_string(playerId); }
    static std::optional<int64_t> PlayerIdOf(const std::string& quorvelId);
    // "<origin>/img/avatars/<id>.svg", or "" for no avatar.
    static std::string AvatarUrl(const std::string& origin, int avatarId);
    // PlayerPublicInfoData of a player.
    static nlohmann::json PublicJson(const PublicInfo& info, const std::string& origin);

private:
    struct CachedSession {
        PagePlayer player;
        std::chrono::steady_clock::time_point until;
        int64_t expiresAt = 0;  // the session's end, on the service's clock
    };
    static const ServiceLimits& DefaultLimits();
    void Forget(const std::vector<std::string>& hashes);

    Database& m_db;
    BoardCache* m_boards;
    const ServiceLimits& m_limits;
    TokenRetirement m_expiry;
    std::mutex m_sessionMutex;
    uint64_t m_sessionGeneration = 0;                           // counts closed sessions
    std::unordered_map<std::string, CachedSession> m_sessions;  // by token hash
    LastSeen m_lastSeen;
};

}  // namespace devserver::social
