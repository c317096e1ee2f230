// Guild storage in page_guilds and page_guild_members.
#include "server/social/Guilds.h"

#include <algorithm>
#include <ctime>

#include "server/social/PageError.h"
#include "server/social/Profiles.h"

namespace devserver::social {
namespace {

using nlohmann::json;

// Keeps guilds and their members, where a row's state is both standing and rank: 0 to 2 are
// members, 3 is a pending request. Methods that act for a player first find that player's guild
// through Require, on the same connection as their writes. Changes of membership go through
// Change, since the board cache holds guild mates; AddExperience leaves membership alone and uses
// a plain transaction. Creating, joining and approving together keep a player in at most one
// guild.
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }
int64_t Role(GuildRole role) { return static_cast<int>(role); }

// Columns of GuildGeneralData, in GeneralJson's order.
const char* GENERAL =
    "SELECT g.id, g.display_name, g.description, "
    "(SELECT COUNT(*) FROM page_guild_members m WHERE m.guild_id = g.id AND m.state <= 2), g.open, g.exp "
    "FROM page_guilds g ";

// Names are unique per game regardless of letter case (ASCII letters).
std::string NameKey(const std::string& name) {
    std::string key = name;
    // The lambda takes unsigned char because tolower is undefined for negative values, which the
    // bytes of a UTF-8 name can be where char is signed.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return key;
}

// Builds a "contains" pattern in the lower-case form of name_key, with the wildcards escaped so
// that they match themselves: 50%_A becomes %50\%\_a%. Empty text gives %%, which matches every
// name.
std::string LikePattern(const std::string& text) {
    std::string out = "%";
    for (char ch : NameKey(text)) {
        if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "%";
}

}  // namespace

// Reads columns by position, so it must change together with GENERAL. The id is taken as text and
// reaches the page as a JSON string. Column 5, exp, is not part of this object; Info reads it
// itself.
json Guilds::GeneralJson(const Rows& rows, size_t row) {
    return {{"guild_id", rows.Text(row, 0)},
            {"display_name", rows.Text(row, 1)},
            {"description", rows.Text(row, 2)},
            {"players_count", rows.Int(row, 3)},
            {"open", rows.Int(row, 4) != 0}};
}

// Reading row 0 is enough: Create and Join refuse a player who already has a row with state <= 2,
// and gaining membership deletes that player's requests elsewhere.
std::optional<Guilds::Membership> Guilds::MineOf(int64_t playerId) {
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query("SELECT guild_id, state FROM page_guild_members WHERE player_id = $1 AND state <= 2",
                       {playerId});
    });
    if (rows.Empty()) return std::nullopt;
    return Membership{rows.Int(0, 0), static_cast<GuildRole>(rows.Int(0, 1))};
}

std::string Guilds::NameOf(int64_t guildId) {
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query("SELECT display_name FROM page_guilds WHERE id = $1", {guildId});
    });
    return rows.Empty() ? std::string() : rows.Text(0, 0);
}

// Takes the caller's connection instead of opening its own, so the standing it returns is read in
// the same transaction as the writes that depend on it.
Guilds::Membership Guilds::Require(Connection& c, int64_t playerId) {
    Rows rows = c.Query("SELECT guild_id, state FROM page_guild_members WHERE player_id = $1 AND state <= 2",
                        {playerId});
    if (rows.Empty()) throw PageError(404, CODE_NOT_IN_GUILD, "NotInGuild");
    return Membership{rows.Int(0, 0), static_cast<GuildRole>(rows.Int(0, 1))};
}

json Guilds::Info(int64_t playerId, bool full) {
    return m_db.With([&](Connection& c) -> json {
        const Membership mine = Require(c, playerId);
        Rows general = c.Query(std::string(GENERAL) + "WHERE g.id = $1", {mine.guildId});
        // The level is derived and never stored: 0 to 999 exp is level 1, 1000 is level 2, 2500 is
        // level 3.
        const int64_t exp = general.Int(0, 5);
        json out = {{"general_data", GeneralJson(general, 0)},
                    {"info", {{"exp", exp}, {"level", 1 + exp / EXP_PER_LEVEL}}},
                    {"members", json::array()}};
        if (!full) return out;
        Rows members = c.Query(
            "SELECT m.player_id, p.display_name, m.state, m.total_exp FROM page_guild_members m "
            "JOIN players p ON p.id = m.player_id WHERE m.guild_id = $1 ORDER BY m.total_exp DESC, m.joined_at, m.player_id",
            {mine.guildId});
        int64_t rank = 0;
        for (size_t i = 0; i < members.Size(); ++i) {
            // Pending requests are listed but take no place in the ranking: a member, a request
            // and a member in this order get ranks 1, 0 and 2.
            const bool request = members.Int(i, 2) == Role(GuildRole::JoinRequest);
            out["members"].push_back({{"displayName", members.Text(i, 1)},
                                      {"id", Profiles::QuorvelId(members.Int(i, 0))},
                                      {"state", members.Int(i, 2)},
                                      {"rank", request ? 0 : ++rank},
                                      {"totalExperience", members.Int(i, 3)}});
        }
        return out;
    });
}

json Guilds::Create(const std::string& gameId, int64_t playerId, const std::string& name,
                    const std::string& description, bool open) {
    // From here on only the cleaned name is used, for the uniqueness check as well as for the
    // stored name and key.
    auto clean = Profiles::CleanName(name);
    if (!clean) throw PageError(400, CODE_UNKNOWN, "BadGuildName");
    if (description.size() > MAX_DESCRIPTION_BYTES) throw PageError(400, CODE_UNKNOWN, "DescriptionTooLong");
    const int64_t now = Now();
    return Change([&](Connection& c) -> json {
        if (!c.Query("SELECT 1 FROM page_guild_members WHERE player_id = $1 AND state <= 2", {playerId}).Empty())
            throw PageError(409, CODE_UNKNOWN, "AlreadyInGuild");
        // Compares keys, not display names, so "Foxes" is taken once "FOXES" exists in the same
        // game.
        if (!c.Query("SELECT 1 FROM page_guilds WHERE game_id = $1 AND name_key = $2", {gameId, NameKey(*clean)})
                 .Empty())
            throw PageError(409, CODE_UNKNOWN, "GuildNameTaken");
        Rows id = c.Query(
            "INSERT INTO page_guilds (game_id, display_name, name_key, description, open, exp, created_at) "
            "VALUES ($1, $2, $3, $4, $5, 0, $6) RETURNING id",
            {gameId, *clean, NameKey(*clean), description, int64_t{open ? 1 : 0}, now});
        const int64_t guildId = id.Int(0, 0);
        // Requests to other guilds end with a guild of one's own.
        c.Query("DELETE FROM page_guild_members WHERE player_id = $1", {playerId});
        c.Query("INSERT INTO page_guild_members (guild_id, player_id, state, total_exp, joined_at) "
                "VALUES ($1, $2, $3, 0, $4)",
                {guildId, playerId, Role(GuildRole::SuperAdmin), now});
        // Read after the owner's row is inserted, so players_count is already 1.
        return GeneralJson(c.Query(std::string(GENERAL) + "WHERE g.id = $1", {guildId}), 0);
    });
}

GuildRole Guilds::Join(const std::string& gameId, int64_t playerId, const std::string& guildIdText) {
    auto guildId = Profiles::PlayerIdOf(guildIdText);  // the same decimal id form
    if (!guildId) throw PageError(404, CODE_UNKNOWN, "NoSuchGuild");
    return Change([&](Connection& c) -> GuildRole {
        // The game is part of the lookup, so a guild of another game is reported as missing.
        Rows guild = c.Query("SELECT open FROM page_guilds WHERE id = $1 AND game_id = $2", {*guildId, gameId});
        if (guild.Empty()) throw PageError(404, CODE_UNKNOWN, "NoSuchGuild");
        Rows mine = c.Query("SELECT guild_id FROM page_guild_members WHERE player_id = $1 AND state <= 2", {playerId});
        if (!mine.Empty()) {
            // Joining the guild one already belongs to writes nothing and succeeds, so a repeated
            // join is harmless to the stored standing.
            if (mine.Int(0, 0) == *guildId) return GuildRole::Member;
            throw PageError(409, CODE_UNKNOWN, "AlreadyInGuild");
        }
        const GuildRole role = guild.Int(0, 0) != 0 ? GuildRole::Member : GuildRole::JoinRequest;
        // A row can already exist here only as an earlier request. It is updated in place, so
        // asking again adds no second row, and a request to a guild that has since become open
        // turns into membership.
        c.Query("INSERT INTO page_guild_members (guild_id, player_id, state, total_exp, joined_at) "
                "VALUES ($1, $2, $3, 0, $4) ON CONFLICT (guild_id, player_id) DO UPDATE SET state = excluded.state",
                {*guildId, playerId, Role(role), Now()});
        // Membership ends the requests to other guilds. The row just written has state 2 by now,
        // so the delete does not touch it.
        if (role == GuildRole::Member) c.Query("DELETE FROM page_guild_members WHERE player_id = $1 AND state = 3", {playerId});
        return role;
    });
}

void Guilds::Leave(int64_t playerId) {
    Change([&](Connection& c) {
        const Membership mine = Require(c, playerId);
        // Deleted before the successor is looked up, otherwise the leaving owner, with state 0,
        // would sort first and be chosen again.
        c.Query("DELETE FROM page_guild_members WHERE guild_id = $1 AND player_id = $2", {mine.guildId, playerId});
        if (mine.role != GuildRole::SuperAdmin) return;
        // The guild passes to its highest-standing, longest-serving member;
        // with nobody left it ends.
        Rows next = c.Query(
            "SELECT player_id FROM page_guild_members WHERE guild_id = $1 AND state <= 2 "
            "ORDER BY state, joined_at, player_id LIMIT 1",
            {mine.guildId});
        // State sorts before time: an Admin who joined at 300 takes over ahead of a Member who
        // joined at 100. Join requests are filtered out, so they cannot inherit the guild.
        if (next.Empty())
            c.Query("DELETE FROM page_guilds WHERE id = $1", {mine.guildId});
        else
            c.Query("UPDATE page_guild_members SET state = 0 WHERE guild_id = $1 AND player_id = $2",
                    {mine.guildId, next.Int(0, 0)});
    });
}

void Guilds::Delete(int64_t playerId) {
    Change([&](Connection& c) {
        const Membership mine = Require(c, playerId);
        if (mine.role != GuildRole::SuperAdmin) throw PageError(403, CODE_UNKNOWN, "NotGuildOwner");
        // No filter on state: pending requests to the guild go together with its members.
        c.Query("DELETE FROM page_guild_members WHERE guild_id = $1", {mine.guildId});
        c.Query("DELETE FROM page_guilds WHERE id = $1", {mine.guildId});
    });
}

// Turns a pending request into membership. The notice is filled inside the change but sent after
// it, so an approval that throws tells the player nothing.
void Guilds::Approve(int64_t playerId, int64_t memberId) {
    json notice;
    Change([&](Connection& c) {
        const Membership mine = Require(c, playerId);
        if (mine.role != GuildRole::SuperAdmin && mine.role != GuildRole::Admin)
            throw PageError(403, CODE_UNKNOWN, "NotGuildAdmin");
        // The state = 3 condition makes check and update one step: an existing member or a player
        // without a request gives no returned row and ends in the 404 below. joined_at restarts at
        // the approval, so time spent waiting does not count as service when Leave picks a
        // successor.
        Rows updated = c.Query(
            "UPDATE page_guild_members SET state = 2, joined_at = $3 WHERE guild_id = $1 AND player_id = $2 AND state = 3 "
            "RETURNING player_id",
            {mine.guildId, memberId, Now()});
        if (updated.Empty()) throw PageError(404, CODE_UNKNOWN, "NoSuchJoinRequest");
        // The approved row is at state 2 already, so this removes only requests to other guilds.
        // Without it another guild could approve the same player later and give them a second
        // membership.
        c.Query("DELETE FROM page_guild_members WHERE player_id = $1 AND state = 3", {memberId});
        Rows general = c.Query(std::string(GENERAL) + "WHERE g.id = $1", {mine.guildId});
        notice = {{"display_name", general.Text(0, 1)},
                  {"description", general.Text(0, 2)},
                  {"guild_id", general.Text(0, 0)},
                  {"state", Role(GuildRole::Member)}};
    });
    m_notices.Add(memberId, "joined_guild", notice);
}

void Guilds::Reject(int64_t playerId, int64_t memberId) {
    // Leaving has its own path, because an owner's departure needs a successor.
    if (playerId == memberId) throw PageError(400, CODE_UNKNOWN, "UseLeave");
    Change([&](Connection& c) {
        const Membership mine = Require(c, playerId);
        if (mine.role != GuildRole::SuperAdmin && mine.role != GuildRole::Admin)
            throw PageError(403, CODE_UNKNOWN, "NotGuildAdmin");
        // Any state is accepted here, so the one delete below serves both for declining a request
        // (3) and for removing a member.
        Rows target = c.Query("SELECT state FROM page_guild_members WHERE guild_id = $1 AND player_id = $2",
                              {mine.guildId, memberId});
        if (target.Empty()) throw PageError(404, CODE_UNKNOWN, "NoSuchMember");
        // Only someone of lower standing can be removed (0 outranks 1 outranks 2).
        if (target.Int(0, 0) <= Role(mine.role)) throw PageError(403, CODE_UNKNOWN, "MemberOutranksYou");
        c.Query("DELETE FROM page_guild_members WHERE guild_id = $1 AND player_id = $2", {mine.guildId, memberId});
    });
}

json Guilds::Search(const std::string& gameId, const std::string& text) {
    Rows rows = m_db.With([&](Connection& c) {
        // The ESCAPE character must stay the backslash that LikePattern writes; in the SQL text it
        // is a single one. Guilds with the most experience come first, so the limit of 50 cuts the
        // lowest.
        return c.Query(std::string(GENERAL) +
                           "WHERE g.game_id = $1 AND g.name_key LIKE $2 ESCAPE '\\' ORDER BY g.exp DESC, g.id LIMIT 50",
                       {gameId, LikePattern(text)});
    });
    json guilds = json::array();
    for (size_t i = 0; i < rows.Size(); ++i) guilds.push_back(GeneralJson(rows, i));
    return {{"guilds", guilds}};
}

json Guilds::AddExperience(int64_t playerId, int64_t amount, const std::string& key) {
    // Both ends are allowed: 0 is accepted and adds nothing to the totals.
    if (amount < 0 || amount > 1000000000) throw PageError(400, CODE_UNKNOWN, "BadExperience");
    if (key.size() > MAX_EXP_KEY_BYTES) throw PageError(400, CODE_UNKNOWN, "BadExperienceKey");
    return m_db.Transaction([&](Connection& c) -> json {
        const Membership mine = Require(c, playerId);
        // A concurrent resend of the same key loses on the primary key and
        // fails; its own resend then finds the key applied.
        bool repeat = false;
        // An empty key means the caller asked for no protection against repeats, so each such call
        // counts.
        if (!key.empty())
            repeat = !c.Query("SELECT 1 FROM page_guild_exp_keys WHERE player_id = $1 AND add_key = $2", {playerId, key})
                          .Empty();
        if (!repeat) {
            if (!key.empty()) {
                const int64_t now = Now();
                // Old keys are cleared only for this player and only when a new key is applied, so
                // the table needs no separate cleanup. A key exactly 604800 seconds old is already
                // removed.
                c.Query("DELETE FROM page_guild_exp_keys WHERE player_id = $1 AND created_at <= $2",
                        {playerId, now - EXP_KEY_KEEP_SECONDS});
                // Stored in the same transaction as the experience: either both are committed or
                // neither, so a failed addition can be sent again under its key.
                c.Query("INSERT INTO page_guild_exp_keys (player_id, add_key, created_at) VALUES ($1, $2, $3)",
                        {playerId, key, now});
            }
            c.Query("UPDATE page_guilds SET exp = exp + $2 WHERE id = $1", {mine.guildId, amount});
            c.Query("UPDATE page_guild_members SET total_exp = total_exp + $3 WHERE guild_id = $1 AND player_id = $2",
                    {mine.guildId, playerId, amount});
        }
        // Read back for repeats as well, so a resend gets the guild's present total, which may
        // have grown since the first answer.
        Rows exp = c.Query("SELECT exp FROM page_guilds WHERE id = $1", {mine.guildId});
        return {{"exp", exp.Int(0, 0)}, {"level", 1 + exp.Int(0, 0) / EXP_PER_LEVEL}};
    });
}

}  // namespace devserver::social
