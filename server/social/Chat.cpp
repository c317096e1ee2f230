// Chat messages in page_messages, private channel membership in
// page_private_channels. Direct messages are stored under "dm:<low>:<high>"
// so both players read the same conversation.
#include "server/social/Chat.h"

#include <ctime>
#include <map>
#include <set>

#include "server/social/PageError.h"
#include "server/social/Profiles.h"
#include "server/store/Crypto.h"

namespace devserver::social {
namespace {

using nlohmann::json;

// Stores chat messages and reads them back for one player at a time. Sends and history first
// resolve the client's channel id to a placement and a stored id, which also checks that the
// player may use the channel. Rows selected with MESSAGE_COLUMNS go through Messages, which turns
// stored ids back into what that player sees. A new message is announced by its id alone, on
// topics that Audience::Topics builds in the same way; After and AfterFromTail read the rows past
// an id, and Readable drops those the audience may not see.
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// The smaller id goes first, so the order of the arguments does not matter: (9, 4) and (4, 9) both
// give "dm:4:9".
std::string DirectId(int64_t a, int64_t b) {
    return "dm:" + std::to_string(std::min(a, b)) + ":" + std::to_string(std::max(a, b));
}

// The limit counts bytes, not characters. Spaces, control bytes and DEL are refused; the bytes are
// compared as unsigned, so those of 0x80 and above, as in UTF-8 text, pass.
bool ValidChannelId(const std::string& id) {
    if (id.empty() || id.size() > Chat::MAX_CHANNEL_BYTES) return false;
    for (unsigned char ch : id)
        if (ch < 0x21 || ch == 0x7f) return false;
    return true;
}

constexpr size_t MESSAGE_COLUMN_COUNT = 9;  // the columns MESSAGE_COLUMNS selects
// Messages and Readable read these columns by position, from 0 for the id to 8 for the attachment,
// so a change of order must be made there too. The text ends in a space because callers append
// their WHERE directly. The inner join leaves out messages whose sender has no players row; a
// missing profile only gives avatar 0.
const char* MESSAGE_COLUMNS =
    "SELECT m.id, m.placement, m.channel_id, m.sender_id, p.display_name, m.body, m.created_at, "
    "COALESCE(pr.avatar_id, 0), m.attachment FROM page_messages m JOIN players p ON p.id = m.sender_id "
    "LEFT JOIN page_profiles pr ON pr.player_id = m.sender_id ";

}  // namespace

// Maps the channel id a client uses to the one stored in page_messages, and throws PageError where
// the player may not use it. The reserved forms "guild" and "dm:" are tried before ordinary
// channel names, so no such name can shadow them.
Chat::Target Chat::Resolve(Connection& c, const std::string& gameId, int64_t playerId, const std::string& channelId) {
    if (!ValidChannelId(channelId)) throw PageError(400, CODE_NO_CHANNEL, "NoChannel");
    Target t;
    if (channelId == "guild") {
        Rows g = c.Query("SELECT guild_id FROM page_guild_members WHERE player_id = $1 AND state <= 2", {playerId});
        if (g.Empty()) throw PageError(404, CODE_NOT_IN_GUILD, "NotInGuild");
        t.placement = Placement::Guild;
        t.storedId = "guild:" + g.Text(0, 0);
        return t;
    }
    if (channelId.rfind("dm:", 0) == 0) {
        // The part after "dm:" names the other player, who must exist in the same game and cannot
        // be the caller.
        auto other = Profiles::PlayerIdOf(channelId.substr(3));
        if (!other || *other == playerId ||
            c.Query("SELECT 1 FROM players WHERE id = $1 AND game_id = $2", {*other, gameId}).Empty())
            throw PageError(404, CODE_NO_CHANNEL, "NoChannel");
        t.placement = Placement::DirectMessage;
        t.storedId = DirectId(playerId, *other);
        t.otherId = *other;
        return t;
    }
    // "guild:" is the stored form, which clients may not name. Without this line it would fall
    // through to the ordinary channels below, and History, which selects by stored id, would
    // return that guild's messages to a player outside it.
    if (channelId.rfind("guild:", 0) == 0) throw PageError(404, CODE_NO_CHANNEL, "NoChannel");
    Rows joined = c.Query("SELECT 1 FROM page_private_channels WHERE game_id = $1 AND channel_id = $2 AND player_id = $3",
                          {gameId, channelId, playerId});
    // Nothing but membership rows marks a channel as private: if the player has one it is theirs,
    // if only others have one the player is refused, and if nobody has one the name is a public
    // channel.
    t.placement = joined.Empty() ? Placement::Channel : Placement::PrivateChannel;
    if (t.placement == Placement::Channel &&
        !c.Query("SELECT 1 FROM page_private_channels WHERE game_id = $1 AND channel_id = $2 LIMIT 1",
                 {gameId, channelId})
             .Empty())
        throw PageError(403, CODE_NO_CHANNEL, "NotInChannel");  // someone's private channel
    t.storedId = channelId;
    return t;
}

// Builds the JSON records for rows of MESSAGE_COLUMNS as playerId sees them. `c` may be null only
// when every row is in a public channel, since each of the other placements handled here runs a
// query.
json Chat::Messages(Connection* c, const Rows& rows, int64_t playerId) {
    json out = json::array();
    // Filled on first use and kept for this call, so many rows of one private channel cost one
    // query.
    std::map<std::string, std::string> names;  // private channel display names
    for (size_t i = 0; i < rows.Size(); ++i) {
        const auto placement = static_cast<Placement>(rows.Int(i, 1));
        std::string channel = rows.Text(i, 2);
        std::string channelName = channel;
        if (placement == Placement::DirectMessage) {
            // Seen from this player: the conversation is with the other one.
            const auto colon = channel.find(':', 3);
            // For "dm:4:9" the colon is at 4, so the two parts are "4" and "9"; player 4 is shown
            // a conversation with 9, and player 9 one with 4.
            const int64_t a = Profiles::PlayerIdOf(channel.substr(3, colon - 3)).value_or(0);
            const int64_t b = Profiles::PlayerIdOf(channel.substr(colon + 1)).value_or(0);
            const int64_t other = a == playerId ? b : a;
            channel = "dm:" + Profiles::QuorvelId(other);
            Rows n = c->Query("SELECT display_name FROM players WHERE id = $1", {other});
            channelName = n.Empty() ? "" : n.Text(0, 0);
        } else if (placement == Placement::Guild) {
            // Six characters skip the "guild:" prefix that Resolve put before the id.
            Rows g = c->Query("SELECT display_name FROM page_guilds WHERE id = $1",
                             {Profiles::PlayerIdOf(channel.substr(6)).value_or(0)});
            // The client gets back the same word it sends to Resolve, not the stored id.
            channel = "guild";
            channelName = g.Empty() ? "Guild" : g.Text(0, 0);
        } else if (placement == Placement::PrivateChannel) {
            auto found = names.find(channel);
            if (found == names.end()) {
                Rows n = c->Query("SELECT display_name FROM page_private_channels WHERE channel_id = $1 AND player_id = $2",
                                 {channel, playerId});
                // A player without a membership row sees the channel's id as its name.
                found = names.emplace(channel, n.Empty() ? channel : n.Text(0, 0)).first;
            }
            channelName = found->second;
        }
        out.push_back({{"id", rows.Int(i, 0)},
                       {"placement", static_cast<int>(placement)},
                       {"channel_id", channel},
                       {"channel_name", channelName},
                       {"sender_id", Profiles::QuorvelId(rows.Int(i, 3))},
                       {"sender_name", rows.Text(i, 4)},
                       {"sender_avatar_id", rows.Int(i, 7)},
                       {"message", rows.Text(i, 5)},
                       {"created_at", rows.Int(i, 6)}});
        // The key is left out altogether for messages without a picture, rather than sent as null.
        if (!rows.IsNull(i, 8)) out.back()["attachment_url"] = AttachmentPath(rows.Text(i, 8));
    }
    return out;
}

// Reads on the caller's connection, so a row inserted earlier in the same transaction is found. If
// no row matches, at(0) throws.
json Chat::Message(Connection& c, int64_t messageId, int64_t playerId) {
    Rows row = c.Query(std::string(MESSAGE_COLUMNS) + "WHERE m.id = $1", {messageId});
    return Messages(&c, row, playerId).at(0);
}

// Keys belong to a sender: two players may use the same key without meeting each other's messages.
std::optional<Chat::Kept> Chat::KeptUnder(Connection& c, int64_t playerId, const std::string& key) {
    Rows known =
        c.Query("SELECT id, body FROM page_messages WHERE sender_id = $1 AND message_key = $2",
                {playerId, key});
    if (known.Empty())
        return std::nullopt;
    return Kept{known.Int(0, 0), known.Text(0, 1)};
}

// Stores a text message at most once per sender and key, and returns its record. A repeat with the
// same text returns the record already stored and announces nothing.
json Chat::Send(const std::string& gameId, int64_t playerId, const std::string& channelId,
                const std::string& text, const std::string& key) {
    if (text.empty()) throw PageError(400, CODE_NO_MESSAGE, "NoMessage");
    if (text.size() > MAX_MESSAGE_BYTES) throw PageError(413, CODE_NO_MESSAGE, "MessageTooLong");
    if (key.size() > MAX_MESSAGE_KEY_BYTES)
        throw PageError(400, CODE_UNKNOWN, "BadMessageKey");
    bool stored = false;
    Target target;
    int64_t storedId = 0;
    json out = m_db.Transaction([&](Connection& c) -> json {
        // Cleared on entry, so that if the body runs more than once, an earlier run cannot leave
        // it true for one that only finds a repeat.
        stored = false;
        // A repeat answers what was stored, even where the player could no
        // longer write now (left the guild): the message was said. Another
        // text under a used key is no repeat: the install's ids started
        // again (its preferences were lost), and the new line is stored
        // without the key rather than swallowed.
        std::string storedKey = key;
        if (!key.empty())
            if (auto kept = KeptUnder(c, playerId, key)) {
                if (kept->body == text)
                    return Message(c, kept->id, playerId);
                storedKey.clear();
            }
        const Target t = Resolve(c, gameId, playerId, channelId);
        // An empty key is stored as NULL, which the unique index lets repeat.
        auto insert = [&](const std::string& named) {
            return c.Query(
                "INSERT INTO page_messages (game_id, placement, channel_id, sender_id, body, "
                "created_at, message_key) VALUES ($1, $2, $3, $4, $5, $6, NULLIF($7, '')) "
                "ON CONFLICT (sender_id, message_key) DO NOTHING RETURNING id",
                {gameId, int64_t{static_cast<int>(t.placement)}, t.storedId, playerId, text, Now(),
                 named});
        };
        // No returned row means the key is already taken. With an empty storedKey this cannot
        // happen, as NULLs do not conflict, so the branch below is reached only with a key.
        Rows id = insert(storedKey);
        if (id.Empty()) {
            // A concurrent send of the same key committed first (PostgreSQL
            // reads it now that it is committed).
            auto kept = KeptUnder(c, playerId, storedKey);
            // The insert met a conflicting row that this read cannot find, so there is neither a
            // new message nor a stored one to answer with.
            if (!kept)
                throw PageError(409, CODE_UNKNOWN, "MessageKeyBusy");
            // The rule for repeats above applies here too: the same text is a repeat, while
            // another text is stored without its key. That second insert cannot conflict, so it
            // returns the id read below.
            if (kept->body == text)
                return Message(c, kept->id, playerId);
            id = insert(std::string());
        }
        // Reached only when a row was inserted; both paths for repeats return before it.
        stored = true;
        target = t;
        storedId = id.Int(0, 0);
        return Message(c, storedId, playerId);
    });
    // Done after Transaction has returned, not inside it, so that a listener woken by the id can
    // already read the row.
    if (stored)
        Announce(gameId, playerId, target, storedId);
    return out;
}

// Stores a picture and an empty-bodied message that points to it, then announces the message. No
// key is taken, so calling it twice makes two messages.
json Chat::SendImage(const std::string& gameId, int64_t playerId, const std::string& channelId,
                     const ChatImage& image) {
    // The one token names the picture in the picture store and fills the message's attachment
    // column, which ties the two together.
    const std::string token = crypto::NewToken();
    Target target;
    int64_t storedId = 0;
    json out = m_db.Transaction([&](Connection& c) -> json {
        const Target t = Resolve(c, gameId, playerId, channelId);
        target = t;
        // Uses the transaction's own connection, so the picture and the message that refers to it
        // are written together. Resolve comes first, so a refused channel stores nothing.
        m_pictures.Store(c, token, gameId, playerId, image);
        Rows id = c.Query(
            "INSERT INTO page_messages (game_id, placement, channel_id, sender_id, body, created_at, attachment) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
            {gameId, int64_t{static_cast<int>(t.placement)}, t.storedId, playerId, std::string(), Now(), token});
        storedId = id.Int(0, 0);
        Rows row = c.Query(std::string(MESSAGE_COLUMNS) + "WHERE m.id = $1", {storedId});
        return Messages(&c, row, playerId).at(0);
    });
    Announce(gameId, playerId, target, storedId);
    return out;
}

// Anything but 64 lowercase hex digits is answered with nothing, without asking the database.
std::optional<ChatImage> Chat::Attachment(const std::string& token) {
    if (token.size() != 64 || token.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
    return m_db.With([&](Connection& c) { return m_pictures.Find(c, token); });
}

json Chat::History(const std::string& gameId, int64_t playerId, const std::string& channelId, int limit) {
    return m_db.With([&](Connection& c) -> json {
        const Target t = Resolve(c, gameId, playerId, channelId);
        // The inner query picks the newest ids and the outer one puts them oldest first: with ids
        // 5, 8 and 9 and a limit of 2, the answer is 8, then 9.
        Rows rows = c.Query(std::string(MESSAGE_COLUMNS) +
                                "WHERE m.id IN (SELECT id FROM page_messages WHERE game_id = $1 AND channel_id = $2 "
                                "ORDER BY id DESC LIMIT $3) ORDER BY m.id",
                            {gameId, t.storedId, int64_t{limit}});
        return Messages(&c, rows, playerId);
    });
}

// The tail's reader keeps a reference to the database, which must therefore outlive this object.
// It selects MESSAGE_COLUMNS because its rows end up in Readable, as those of After do.
Chat::Chat(Database& db, EventHub& hub, const ServiceLimits& limits)
    : m_db(db),
      m_hub(hub),
      m_pictures(limits),
      m_tail([&db](const std::string& game, int64_t afterId, int64_t limit) {
          return db.With([&](Connection& c) {
              return c.Query(std::string(MESSAGE_COLUMNS) +
                                 "WHERE m.game_id = $1 AND m.id > $2 ORDER BY m.id LIMIT $3",
                             {game, afterId, limit});
          });
      }) {}

// Publishes only the message id, never the text. A direct message goes to both players' own
// topics, the sender's included; any other goes to the topic of its stored channel id.
void Chat::Announce(const std::string& gameId, int64_t senderId, const Target& t,
                    int64_t messageId) {
    if (t.placement == Placement::DirectMessage)
        m_hub.Publish({{PlayerTopic(t.otherId), messageId}, {PlayerTopic(senderId), messageId}});
    else
        m_hub.Publish({{ChannelTopic(gameId, t.storedId), messageId}});
}

// Must name topics just as Announce does, or messages go unnoticed. Direct messages need no entry
// of their own: the player's topic covers them.
std::vector<std::string> Chat::Audience::Topics(const std::string& gameId) const {
    std::vector<std::string> topics{PlayerTopic(playerId)};
    for (const std::string& channel : watched) topics.push_back(ChannelTopic(gameId, channel));
    for (const std::string& channel : joined) topics.push_back(ChannelTopic(gameId, channel));
    if (!guild.empty()) topics.push_back(ChannelTopic(gameId, guild));
    return topics;
}

// Takes a snapshot of what the player may read; a channel or guild joined or left later shows only
// in a new Audience. The watched names are not checked here, but Readable admits them for public
// channels only, so watching a private channel's name reveals nothing.
Chat::Audience Chat::AudienceOf(const std::string& gameId, int64_t playerId, const std::vector<std::string>& watched) {
    Audience who;
    who.playerId = playerId;
    who.watched.insert(watched.begin(), watched.end());
    m_db.With([&](Connection& c) {
        Rows priv = c.Query("SELECT channel_id FROM page_private_channels WHERE game_id = $1 AND player_id = $2",
                            {gameId, playerId});
        for (size_t i = 0; i < priv.Size(); ++i) who.joined.insert(priv.Text(i, 0));
        Rows g = c.Query("SELECT guild_id FROM page_guild_members WHERE player_id = $1 AND state <= 2", {playerId});
        if (!g.Empty()) who.guild = "guild:" + g.Text(0, 0);
    });
    return who;
}

// Keeps the rows this audience may see, in their given order, and turns them into records.
// `scanned` only ever rises, to the highest id among all the rows.
json Chat::Readable(const std::vector<Rows::Row>& rows, const Audience& who, int64_t& scanned) {
    const std::string me = std::to_string(who.playerId);
    Rows visible;
    auto cell = [](const Rows::Row& row, size_t col) { return row.at(col).value_or(""); };
    bool plain = true;  // only public channels: their records need no statement
    for (const Rows::Row& row : rows) {
        // Counted before the visibility test, so hidden rows are passed over for good: from 10,
        // with row 11 visible and row 12 hidden, it ends at 12, and a next read from there does
        // not meet 12 again.
        scanned = std::max<int64_t>(scanned, std::stoll(cell(row, 0)));
        const auto placement = static_cast<Placement>(std::stoi(cell(row, 1)));
        const std::string channel = cell(row, 2);
        bool ok = false;
        switch (placement) {
            case Placement::Channel: ok = who.watched.count(channel) > 0; break;
            case Placement::PrivateChannel: ok = who.joined.count(channel) > 0; break;
            case Placement::Guild: ok = !who.guild.empty() && channel == who.guild; break;
            case Placement::DirectMessage: {
                const auto colon = channel.find(':', 3);
                // Both ids are compared as decimal text, so either player of "dm:4:9" matches and
                // nobody else does.
                ok = channel.substr(3, colon - 3) == me || channel.substr(colon + 1) == me;
                break;
            }
            default: break;
        }
        if (!ok) continue;
        // Looks at kept rows only; a hidden guild or direct message does not cost a connection.
        plain = plain && placement == Placement::Channel;
        visible.Add(row);
    }
    if (visible.Empty()) return json::array();
    if (plain) {
        // The null connection is allowed because every row left is in a public channel, for which
        // Messages runs no query.
        return Messages(nullptr, visible, who.playerId);
    }
    return m_db.With([&](Connection& c) { return Messages(&c, visible, who.playerId); });
}

// Reads at most 500 rows of the whole game, before filtering. An empty answer therefore need not
// mean the end: `scanned` tells how far the read got, and it equals afterId when there were no
// rows.
json Chat::After(const std::string& gameId, const Audience& who, int64_t afterId, int64_t& scanned) {
    scanned = afterId;
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query(std::string(MESSAGE_COLUMNS) + "WHERE m.game_id = $1 AND m.id > $2 ORDER BY m.id LIMIT 500",
                       {gameId, afterId});
    });
    std::vector<Rows::Row> all;
    for (size_t i = 0; i < rows.Size(); ++i) all.push_back(rows.At(i));
    return Readable(all, who, scanned);
}

// Like After, but from the shared tail instead of a query of its own. When the tail has no answer
// it returns nothing and leaves `scanned` untouched.
std::optional<json> Chat::AfterFromTail(const std::string& gameId, const Audience& who, int64_t afterId,
                                        int64_t upTo, int64_t& scanned) {
    auto rows = m_tail.After(gameId, afterId, upTo);
    if (!rows) return std::nullopt;
    scanned = afterId;
    return Readable(*rows, who, scanned);
}

// A game without messages gives 0, from which After reads everything.
int64_t Chat::Latest(const std::string& gameId) {
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query("SELECT COALESCE(MAX(id), 0) FROM page_messages WHERE game_id = $1", {gameId});
    });
    return rows.Empty() ? 0 : rows.Int(0, 0);
}

// Adds the player to a private channel, which comes into being with its first member's row. Names
// of public channels are refused, and so are the forms Resolve treats specially, since a channel
// so named could never be reached.
void Chat::JoinPrivate(const std::string& gameId, int64_t playerId, const std::string& channelId,
                       const std::string& displayName, const std::vector<std::string>& publicChannels) {
    for (const std::string& open : publicChannels)
        if (open == channelId) throw PageError(409, CODE_FAILED_TO_JOIN_CHANNEL, "ChannelIsPublic");
    if (!ValidChannelId(channelId) || channelId == "guild" || channelId.rfind("dm:", 0) == 0 ||
        channelId.rfind("guild:", 0) == 0)
        throw PageError(400, CODE_FAILED_TO_JOIN_CHANNEL, "FailedToJoinChannel");
    // A display name that CleanName does not accept is replaced by the channel id.
    const std::string name = Profiles::CleanName(displayName).value_or(channelId);
    m_db.With([&](Connection& c) {
        // Joining again is no error: it only renames the channel, and only for this player, as
        // each member's row has its own display name.
        c.Query("INSERT INTO page_private_channels (game_id, channel_id, player_id, display_name) VALUES ($1, $2, $3, $4) "
                "ON CONFLICT (game_id, channel_id, player_id) DO UPDATE SET display_name = excluded.display_name",
                {gameId, channelId, playerId, name});
    });
}

// Removes only this player's rows in this game; other members stay. Once a channel's last row is
// gone, Resolve takes its name for a public channel.
void Chat::LeaveAllPrivate(const std::string& gameId, int64_t playerId) {
    m_db.With([&](Connection& c) {
        c.Query("DELETE FROM page_private_channels WHERE game_id = $1 AND player_id = $2", {gameId, playerId});
    });
}

// Lists the player's own memberships by the display names they joined with, or an empty array if
// there are none.
json Chat::PrivateChannels(const std::string& gameId, int64_t playerId) {
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query("SELECT channel_id, display_name FROM page_private_channels WHERE game_id = $1 AND player_id = $2 "
                       "ORDER BY display_name",
                       {gameId, playerId});
    });
    json out = json::array();
    for (size_t i = 0; i < rows.Size(); ++i)
        out.push_back({{"channel_id", rows.Text(i, 0)}, {"display_name", rows.Text(i, 1)}});
    return out;
}

}  // namespace devserver::social
