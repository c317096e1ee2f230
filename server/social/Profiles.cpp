// Page sessions and public profiles on the shared player tables.
#include "server/social/Profiles.h"

#include <charconv>
#include <ctime>

#include "server/db/SharedVersions.h"
#include "server/social/BoardVersions.h"
#include "server/store/Crypto.h"

namespace devserver::social {
namespace {

// Signs page players in and keeps the name, avatar and last-seen time shown for them.
// LoginByCustomId finds or creates the player, OpenSession stores the hash of a new token, and
// Authenticate turns a token back into its player. On a database of its own, session lookups go
// through a cache guarded by one mutex and by a generation that moves when sessions are closed or
// retired. A change of name or avatar commits first and then drops the player from the board
// cache.
int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

// Page sessions share the token table of the backend under their own kind,
// so a page token is never accepted as a backend bearer token or back.
constexpr const char* SESSION_KIND = "page";

}  // namespace

const ServiceLimits& Profiles::DefaultLimits() {
    // m_limits is a reference, so the defaults have to outlive the objects that use them; limits
    // passed to the constructor must do so too.
    static const ServiceLimits defaults;
    return defaults;
}

std::string Profiles::OpenSession(int64_t playerId) {
    std::string token = crypto::NewToken();
    const std::string hash = crypto::Sha256Hex(token);
    const int64_t now = m_limits.clock();
    std::vector<std::string> retired = m_db.Transaction([&](Connection& c) {
        c.Query(
            "INSERT INTO tokens (token_hash, kind, player_id, created_at) VALUES ($1, $2, $3, $4)",
            {hash, std::string(SESSION_KIND), playerId, now});
        return TokenRetirement::RetireOldest(c, playerId, SESSION_KIND, hash, m_limits.liveTokensPerPlayer);
    });
    // Only after the commit: dropped earlier, a retired session could be looked up again from its
    // still visible row and cached anew.
    Forget(retired);
    Forget(m_expiry.PruneExpired(m_db, SESSION_KIND,
                                 now - static_cast<int64_t>(m_limits.sessionLifetime.count()), now));
    return token;
}

void Profiles::Forget(const std::vector<std::string>& hashes) {
    if (hashes.empty())
        return;
    std::lock_guard lock(m_sessionMutex);
    ++m_sessionGeneration;
    for (const std::string& hash : hashes)
        m_sessions.erase(hash);
}

std::optional<PagePlayer> Profiles::Authenticate(const std::string& token,
                                                const std::vector<VersionAlong>& along) {
    if (token.empty())
        return std::nullopt;
    const std::string hash = crypto::Sha256Hex(token);
    // The cache's time to live runs on the steady clock, which no clock change can move; the
    // session's own end is checked on the service's clock, which also stamped its creation.
    const auto now = std::chrono::steady_clock::now();
    const int64_t wallNow = m_limits.clock();
    uint64_t generation = 0;
    // A session closed through another service must fail here at once.
    const bool cached = !m_db.SharedWithOthers();
    if (cached) {
        std::lock_guard lock(m_sessionMutex);
        if (auto it = m_sessions.find(hash);
            it != m_sessions.end() && it->second.until > now && wallNow < it->second.expiresAt)
            return it->second.player;
        // Read under the same lock as the miss, so that a close from here on shows as a different
        // number below.
        generation = m_sessionGeneration;
    }
    // An expired session is refused like an unknown one, so the page signs
    // in again as it does at its start.
    const int64_t lifetime = static_cast<int64_t>(m_limits.sessionLifetime.count());
    std::vector<SqlValue> params{hash, std::string(SESSION_KIND), wallNow - lifetime};
    std::string versions;
    if (!cached)
        for (const VersionAlong& v : along) {
            // Parameters $1 to $3 are taken. A first entry with `ofGame` puts its prefix at $4 and
            // its suffix at $5 and is named `$4 || p.game_id || $5`; a plain one after it uses $6.
            // Only the parameter numbers enter the SQL text.
            params.emplace_back(v.prefix);
            std::string name = "$" + std::to_string(params.size());
            if (v.ofGame) {
                params.emplace_back(v.suffix);
                name += " || p.game_id || $" + std::to_string(params.size());
            }
            versions += ", COALESCE((SELECT version FROM shared_versions WHERE name = " + name + "), 0)";
        }
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query("SELECT t.player_id, p.game_id, t.created_at" + versions +
                           " FROM tokens t JOIN players p ON p.id = t.player_id WHERE t.token_hash = "
                           "$1 AND t.kind = $2 AND t.created_at > $3",
                       params);
    });
    if (rows.Empty())
        return std::nullopt;
    PagePlayer player{rows.Int(0, 0), rows.Text(0, 1), {}};
    if (!cached) {
        // The versions follow player, game and creation time, so entry 0 of `along` is column 3.
        for (size_t i = 0; i < along.size(); ++i)
            player.versions.push_back(rows.Int(0, 3 + i));
        return player;
    }
    std::lock_guard lock(m_sessionMutex);
    // A session closed while this one was looked up may be this one.
    if (generation == m_sessionGeneration) {
        // A full cache is emptied whole; the sessions dropped are read from the table again at
        // their next request.
        if (m_sessions.size() >= SESSION_CACHE_MAX)
            m_sessions.clear();
        // The stored end matches the query's test: created at 1000 with a lifetime of 600, a
        // session works at 1599 and is refused at 1600, whether cached or read.
        m_sessions[hash] = {player, now + SESSION_CACHE_TTL, rows.Int(0, 2) + lifetime};
    }
    return player;
}

void Profiles::CloseSession(const std::string& token) {
    const std::string hash = crypto::Sha256Hex(token);
    m_db.With([&](Connection& c) {
        c.Query("DELETE FROM tokens WHERE token_hash = $1 AND kind = $2",
                {hash, std::string(SESSION_KIND)});
    });
    // The row goes before the generation moves, so a lookup that read the row earlier is not
    // cached. The other way round, a lookup starting in between could remember the closed session.
    std::lock_guard lock(m_sessionMutex);
    ++m_sessionGeneration;
    m_sessions.erase(hash);
}

int64_t Profiles::LoginByCustomId(const std::string& gameId, const std::string& userName,
                                  const std::string& displayName) {
    auto find = [&]() -> std::optional<int64_t> {
        Rows found = m_db.With([&](Connection& c) {
            return c.Query(
                "SELECT player_id FROM identities WHERE game_id = $1 AND kind = 'custom' AND "
                "subject = $2",
                {gameId, userName});
        });
        if (found.Empty())
            return std::nullopt;
        return found.Int(0, 0);
    };
    if (auto id = find())
        return *id;
    // Two first logins of one name, here or on another service, race: the
    // identity's key decides and the loser's new player is rolled back.
    struct LostRace {};
    try {
        return m_db.Transaction([&](Connection& c) -> int64_t {
            Rows player = c.Query(
                "INSERT INTO players (game_id, display_name, created_at) VALUES ($1, $2, $3) "
                "RETURNING id",
                {gameId, displayName, Now()});
            const int64_t id = player.Int(0, 0);
            Rows identity = c.Query(
                "INSERT INTO identities (game_id, kind, subject, player_id, secret_hash) "
                "VALUES ($1, 'custom', $2, $3, NULL) ON CONFLICT (game_id, kind, subject) DO "
                "NOTHING RETURNING player_id",
                {gameId, userName, id});
            // No row back means the identity already exists; the throw leaves the transaction,
            // which undoes the player inserted above.
            if (identity.Empty())
                throw LostRace{};
            return id;
        });
    } catch (const LostRace&) {
        if (auto id = find())
            return *id;
        throw DatabaseError("identity vanished while it was created");
    }
}

void Profiles::EnsureProfile(int64_t playerId) {
    // Spreads the default avatars over the ids 1 to 12: player 11 gets 12, player 12 gets 1.
    const int64_t avatar = playerId % DEFAULT_AVATARS + 1;
    m_db.With([&](Connection& c) {
        c.Query(
            "INSERT INTO page_profiles (player_id, avatar_id, last_seen) VALUES ($1, $2, $3) "
            "ON CONFLICT (player_id) DO UPDATE SET last_seen = excluded.last_seen",
            {playerId, avatar, Now()});
    });
}

void Profiles::SetDisplayName(int64_t playerId, const std::string& name) {
    // Logins pass the name each time: only a real change makes the other
    // services drop the names they hold.
    m_db.Transaction([&](Connection& c) {
        // No row comes back for an equal name or an unknown player, and neither counts as a
        // change.
        const bool changed = !c.Query(
                                   "UPDATE players SET display_name = $1 WHERE id = $2 AND "
                                   "display_name <> $1 RETURNING id",
                                   {name, playerId})
                                   .Empty();
        if (changed && m_db.SharedWithOthers())
            SharedVersions::Bump(c, NAMES_VERSION);
    });
    // After the commit, since a board that read the name again before it would hold the old one.
    if (m_boards)
        m_boards->ForgetPlayer(playerId);
}

void Profiles::SetAvatar(int64_t playerId, int avatarId) {
    m_db.Transaction([&](Connection& c) {
        // A row comes back for a new profile or a different avatar. On a profile that exists,
        // last_seen stays as it was.
        const bool changed =
            !c.Query(
                  "INSERT INTO page_profiles (player_id, avatar_id, last_seen) VALUES ($1, $2, $3) "
                  "ON CONFLICT (player_id) DO UPDATE SET avatar_id = excluded.avatar_id "
                  "WHERE page_profiles.avatar_id <> excluded.avatar_id RETURNING player_id",
                  {playerId, int64_t{avatarId}, Now()})
                 .Empty();
        if (changed && m_db.SharedWithOthers())
            SharedVersions::Bump(c, NAMES_VERSION);
    });
    if (m_boards)
        m_boards->ForgetPlayer(playerId);
}

void Profiles::Seen(int64_t playerId) {
    m_lastSeen.Mark(playerId, Now());
}

std::optional<PublicInfo> Profiles::Find(int64_t playerId) {
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query(
            "SELECT p.id, p.display_name, COALESCE(pr.avatar_id, 0), p.game_id, "
            "COALESCE(pr.last_seen, 0) "
            "FROM players p LEFT JOIN page_profiles pr ON pr.player_id = p.id WHERE p.id = $1",
            {playerId});
    });
    if (rows.Empty())
        return std::nullopt;
    // Polls may be marked but not yet written, so the later of the stored and pending times
    // counts.
    const int64_t seen = std::max(rows.Int(0, 4), m_lastSeen.Pending(playerId).value_or(0));
    return PublicInfo{rows.Int(0, 0), rows.Text(0, 1), static_cast<int>(rows.Int(0, 2)),
                      rows.Text(0, 3), seen};
}

std::optional<std::string> Profiles::CleanName(const std::string& name) {
    size_t begin = 0, end = name.size();
    while (begin < end && (name[begin] == ' ' || name[begin] == '\t'))
        ++begin;
    while (end > begin && (name[end - 1] == ' ' || name[end - 1] == '\t'))
        --end;
    std::string out = name.substr(begin, end - begin);
    // A name of blanks alone is empty by now. The limit counts bytes: 64 hold 32 letters of two
    // bytes each.
    if (out.empty() || out.size() > MAX_NAME_BYTES)
        return std::nullopt;
    // Unsigned, because UTF-8 bytes from 0x80 up would be negative as signed char and be refused
    // as below 0x20.
    for (unsigned char ch : out)
        if (ch < 0x20 || ch == 0x7f)
            return std::nullopt;
    return out;
}

std::optional<int64_t> Profiles::PlayerIdOf(const std::string& quorvelId) {
    int64_t value = 0;
    const char* end = quorvelId.data() + quorvelId.size();
    auto [ptr, ec] = std::from_chars(quorvelId.data(), end, value);
    // The whole text must be one positive number: `12a` stops before the end, a value past int64
    // sets the error, and `0` or `-5` fails the last test.
    if (quorvelId.empty() || ec != std::errc() || ptr != end || value <= 0)
        return std::nullopt;
    return value;
}

std::string Profiles::AvatarUrl(const std::string& origin, int avatarId) {
    if (avatarId <= 0)
        return "";
    return origin + "/img/avatars/" + std::to_string(avatarId) + ".svg";
}

nlohmann::json Profiles::PublicJson(const PublicInfo& info, const std::string& origin) {
    return {{"quorvel_id", QuorvelId(info.playerId)},
            {"display_name", info.displayName},
            {"avatar_url", AvatarUrl(origin, info.avatarId)}};
}

}  // namespace devserver::social
