// Guilds of one game: creation (public or private), joining and join
// requests, approval, rejection and kicks, leaving, deletion, search, and
// experience with the level it gives. A player belongs to at most one guild.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "server/db/Database.h"
#include "server/social/BoardCache.h"
#include "server/social/Notices.h"

namespace devserver::social {

// A member's standing (the game's GroupPlayerState).
enum class GuildRole { None = -1, SuperAdmin = 0, Admin = 1, Member = 2, JoinRequest = 3 };

class Guilds {
public:
    static constexpr int64_t EXP_PER_LEVEL = 1000;
    static constexpr size_t MAX_DESCRIPTION_BYTES = 500;

    Guilds(Database& db, Notices& notices, BoardCache& boards)
        : m_db(db), m_notices(notices), m_boards(boards) {}

    struct Membership {
        int64_t guildId = 0;
        GuildRole role = GuildRole::None;
    };
    // The guild the player belongs to (not a mere join request).
    std::optional<Membership> MineOf(int64_t playerId);
    std::string NameOf(int64_t guildId);

    // GuildData of the player's guild; members only when `full`. Throws
    // PageError 11 when the player is in none.
    nlohmann::json Info(int64_t playerId, bool full);
    // GuildGeneralData of a new guild led by the player.
    nlohmann::json Create(const std::string& gameId, int64_t playerId, const std::string& name,
                          const std::string& description, bool open);
    // The player's new standing: Member for an open guild, JoinRequest otherwise.
    GuildRole Join(const std::string& gameId, int64_t playerId, const std::string& guildId);
    void Leave(int64_t playerId);
    void Delete(int64_t playerId);
    void Approve(int64_t playerId, int64_t memberId);
    // Declines a join request or removes a member of lower standing.
    void Reject(int64_t playerId, int64_t memberId);
    // SearchResultForGuilds: guilds whose name holds `text` (any letter case).
    nlohmann::json Search(const std::string& gameId, const std::string& text);
    // How long an applied addition key is remembered: far longer than the
    // page keeps resending an addition the service did not answer.
    static constexpr int64_t EXP_KEY_KEEP_SECONDS = 7 * 24 * 3600;
    static constexpr size_t MAX_EXP_KEY_BYTES = 100;

    // Adds experience to the player's guild and to the player's share; the
    // guild's GuildInfo after it. A non-empty `key` already applied for this
    // player adds nothing again (a resend whose first answer was lost).
    nlohmann::json AddExperience(int64_t playerId, int64_t amount, const std::string& key = "");

    static nlohmann::json GeneralJson(const Rows& rows, size_t row);

private:
    Membership Require(Connection& c, int64_t playerId);
    template <typename F>
    auto Change(F&& work) {
        return m_boards.ChangingCircles(m_db, std::forward<F>(work));
    }

    Database& m_db;
    Notices& m_notices;
    BoardCache& m_boards;  // holds who is whose friend or mate
};

}  // namespace devserver::social
