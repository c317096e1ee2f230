// Chat of one game: public channels, private channels that players join
// and leave, a guild's own channel, and direct messages between two players.
//
// Channel ids as the game and the page use them: a public or private
// channel by its own id; "guild" for the player's guild; "dm:<quorvel id>"
// for direct messages with that player.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/db/Database.h"
#include "server/social/EventHub.h"
#include "server/social/MessageTail.h"

#include "server/social/ChatImage.h"
#include "server/social/ChatPictures.h"

namespace devserver::social {

// Where a message was said (the game's EventPlacement).
enum class Placement { None = 0, Channel = 1, DirectMessage = 2, Guild = 3, Leaderboards = 4, PrivateChannel = 5 };

class Chat {
public:
    static constexpr size_t MAX_MESSAGE_BYTES = 2000;
    static constexpr size_t MAX_CHANNEL_BYTES = 100;

    Chat(Database& db, EventHub& hub, const ServiceLimits& limits);

    static constexpr size_t MAX_MESSAGE_KEY_BYTES = 256;

    // Stores a message from the player; the stored message record. Throws
    // PageError: empty message (3), no or unknown channel (4), a key too
    // long. A non-empty `key` names the message: a second send of the same
    // text under a key the player already used stores nothing, wakes
    // nobody, and answers the message stored the first time.
    nlohmann::json Send(const std::string& gameId, int64_t playerId, const std::string& channelId,
                        const std::string& text, const std::string& key = {});
    // Stores a picture and a message that shows it; the message record, whose
    // "attachment_url" names the picture. Throws PageError as Send does, and
    // 413 when the player's pictures would pass their quota.
    nlohmann::json SendImage(const std::string& gameId, int64_t playerId, const std::string& channelId,
                             const ChatImage& image);
    // A stored picture by its token: its type and bytes; none when unknown.
    std::optional<ChatImage> Attachment(const std::string& token);
    // The address path of a stored picture.
    static std::string AttachmentPath(const std::string& token) { return "/page/chat/pictures/" + token; }

    // The latest messages of a channel the player may read, oldest first.
    nlohmann::json History(const std::string& gameId, int64_t playerId, const std::string& channelId, int limit = 50);
    // What a player's poll may read: public channels in `watched`, joined
    // private channels, the guild, direct messages; and the topics of the
    // news for it.
    struct Audience {
        int64_t playerId = 0;
        std::set<std::string> watched, joined;
        std::string guild;  // stored channel id, empty when in none
        std::vector<std::string> Topics(const std::string& gameId) const;
    };
    Audience AudienceOf(const std::string& gameId, int64_t playerId,
                        const std::vector<std::string>& watched);
    // Messages after `afterId` that `who` may read. `scanned` becomes the
    // last message id looked at, readable or not.
    nlohmann::json After(const std::string& gameId, const Audience& who, int64_t afterId,
                         int64_t& scanned);
    // The same from the messages this service holds, once those up to
    // `upTo` (announced news) are read; nothing when they do not reach back
    // to `afterId`.
    std::optional<nlohmann::json> AfterFromTail(const std::string& gameId, const Audience& who,
                                                int64_t afterId, int64_t upTo, int64_t& scanned);
    // The newest message id of the game (0 when none).
    int64_t Latest(const std::string& gameId);

    // Joins (or renames) a private channel. Throws PageError 16 for a bad
    // id or one of the game's public channels.
    void JoinPrivate(const std::string& gameId, int64_t playerId, const std::string& channelId,
                     const std::string& displayName, const std::vector<std::string>& publicChannels);
    void LeaveAllPrivate(const std::string& gameId, int64_t playerId);
    // [{"channel_id","display_name"}] of the player's private channels.
    nlohmann::json PrivateChannels(const std::string& gameId, int64_t playerId);

private:
    struct Target {
        Placement placement = Placement::None;
        std::string storedId;  // the channel id as stored
        int64_t otherId = 0;   // direct messages: the other player
    };
    // Where a channel id of the player points; throws PageError 4.
    Target Resolve(Connection& c, const std::string& gameId, int64_t playerId, const std::string& channelId);
    // Records of `rows` as `playerId` reads them; `c` is read only for
    // direct, guild and private messages (null: rows of public channels only).
    nlohmann::json Messages(Connection* c, const Rows& rows, int64_t playerId);
    // The rows of `rows` that `who` may read, as records.
    nlohmann::json Readable(const std::vector<Rows::Row>& rows, const Audience& who,
                            int64_t& scanned);
    // Wakes the polls of the message's readers.
    void Announce(const std::string& gameId, int64_t senderId, const Target& t, int64_t messageId);
    // The record of one stored message as `playerId` reads it.
    nlohmann::json Message(Connection& c, int64_t messageId, int64_t playerId);
    struct Kept {
        int64_t id = 0;
        std::string body;
    };
    // The player's message stored under `key`, if any.
    std::optional<Kept> KeptUnder(Connection& c, int64_t playerId, const std::string& key);

    Database& m_db;
    EventHub& m_hub;
    ChatPictures m_pictures;
    MessageTail m_tail;
};

}  // namespace devserver::social
