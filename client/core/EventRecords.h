// The records that page messages carry, and their enumerations. Each is
// read from the message's JSON arguments by exact member name; members
// that are missing leave the defaults.
#pragma once

#include <string>

#include "quorvel/client/core/JsonUtility.h"
#include "quorvel/client/core/SocialRecords.h"

namespace quorvel {

/// Where on the page an event happened.
enum class EventPlacement { None = 0, Channel = 1, DirectMessage = 2, Guild = 3, Leaderboards = 4, PrivateChannel = 5 };
/// A friendship's state, as GetFriends filters it.
enum class FriendState { Friends = 0, OutgoingRequest = 1, IncomingRequest = 2, Banned = 3 };
/// Who may join a guild.
enum class GuildType { None = 0, Public = 1, Private = 2 };
/// The look of a button the game adds to a player popup.
enum class ButtonType { Primary = 0, Secondary = 1, Success = 2, Info = 3, Warning = 4, Danger = 5 };

/// The base of every record a page message carries.
struct BaseEvent {
    virtual ~BaseEvent() = default;
    virtual void FromJson(const Json&) {}
};

/// "authorised": the signed-in player's id and name.
struct AuthorizedEvent : BaseEvent {
    std::string quorvel_id, name;
    const std::string& QuorvelId() const { return quorvel_id; }
    const std::string& Name() const { return name; }
    void FromJson(const Json& j) override {
        JsonUtility::Read(j, "quorvel_id", quorvel_id);
        JsonUtility::Read(j, "name", name);
    }
};

/// "renamed": the player's new display name.
struct RenamedEvent : BaseEvent {
    std::string name;
    const std::string& Name() const { return name; }
    void FromJson(const Json& j) override { JsonUtility::Read(j, "name", name); }
};

/// "avatar_changed": the address of the player's new avatar.
struct AvatarChangedEvent : BaseEvent {
    std::string avatar_url;
    const std::string& AvatarUrl() const { return avatar_url; }
    void FromJson(const Json& j) override { JsonUtility::Read(j, "avatar_url", avatar_url); }
};

/// "rank_changed": the player's previous and current rank.
struct RankChangedEvent : BaseEvent {
    int previous_rank_index = 0;
    std::string previous_rank_name;
    int current_rank_index = 0;
    std::string current_rank_name;
    int PreviousRankIndex() const { return previous_rank_index; }
    const std::string& PreviousRankName() const { return previous_rank_name; }
    int CurrentRankIndex() const { return current_rank_index; }
    const std::string& CurrentRankName() const { return current_rank_name; }
    void FromJson(const Json& j) override {
        JsonUtility::Read(j, "previous_rank_index", previous_rank_index);
        JsonUtility::Read(j, "previous_rank_name", previous_rank_name);
        JsonUtility::Read(j, "current_rank_index", current_rank_index);
        JsonUtility::Read(j, "current_rank_name", current_rank_name);
    }
};

/// "new_guild" and "joined_guild": the guild's id, name and description.
struct NewGuildEvent : BaseEvent {
    std::string display_name, description, guild_id;
    GroupPlayerState state = GroupPlayerState::None;
    const std::string& DisplayName() const { return display_name; }
    const std::string& Description() const { return description; }
    const std::string& GuildId() const { return guild_id; }
    GroupPlayerState State() const { return state; }
    void FromJson(const Json& j) override {
        JsonUtility::Read(j, "display_name", display_name);
        JsonUtility::Read(j, "description", description);
        JsonUtility::Read(j, "guild_id", guild_id);
        JsonUtility::Read(j, "state", state);
    }
};

/// "ask_new_guild": the guild the player wants to create, for the game to allow.
struct AskNewGuildEvent : BaseEvent {
    std::string name, description;
    GuildType type = GuildType::None;
    std::string sys_id;
    const std::string& Name() const { return name; }
    const std::string& Description() const { return description; }
    GuildType Type() const { return type; }
    const std::string& SysId() const { return sys_id; }
    void FromJson(const Json& j) override {
        JsonUtility::Read(j, "name", name);
        JsonUtility::Read(j, "description", description);
        JsonUtility::Read(j, "type", type);
        JsonUtility::Read(j, "sys_id", sys_id);
    }
};

/// "ach_completed": the achievement, its icon and points.
struct AchievementCompletedEvent : BaseEvent {
    std::string name, description;
    int ach_id = 0;
    std::string icon_url;
    int points = 0;
    const std::string& Name() const { return name; }
    const std::string& Description() const { return description; }
    int AchId() const { return ach_id; }
    const std::string& IconUrl() const { return icon_url; }
    int Points() const { return points; }
    void FromJson(const Json& j) override {
        JsonUtility::Read(j, "name", name);
        JsonUtility::Read(j, "description", description);
        JsonUtility::Read(j, "ach_id", ach_id);
        JsonUtility::Read(j, "icon_url", icon_url);
        JsonUtility::Read(j, "points", points);
    }
};

/// "new_message": a chat message, its sender and channel.
struct NewMessageEvent : BaseEvent {
    std::string sender_id, sender_name;
    EventPlacement placement = EventPlacement::None;
    std::string message, channel_name;
    const std::string& SenderId() const { return sender_id; }
    const std::string& SenderName() const { return sender_name; }
    EventPlacement Placement() const { return placement; }
    const std::string& Message() const { return message; }
    const std::string& ChannelName() const { return channel_name; }
    void FromJson(const Json& j) override {
        JsonUtility::Read(j, "sender_id", sender_id);
        JsonUtility::Read(j, "sender_name", sender_name);
        JsonUtility::Read(j, "placement", placement);
        JsonUtility::Read(j, "message", message);
        JsonUtility::Read(j, "channel_name", channel_name);
    }
};

/// "open_url": an address the page wants opened in the system browser.
struct OpenUrlEvent : BaseEvent {
    std::string url;
    const std::string& Url() const { return url; }
    void FromJson(const Json& j) override { JsonUtility::Read(j, "url", url); }
};

/// "close_button_icon": the image of the window's close button.
struct CloseButtonImageEvent : BaseEvent {
    std::string image;
    const std::string& Image() const { return image; }
    void FromJson(const Json& j) override { JsonUtility::Read(j, "image", image); }
};

/// "new_friend_request" and "friend_accepted": the other player.
struct FriendEvent : BaseEvent {
    std::string friend_id, display_name, avatar_url;
    const std::string& FriendId() const { return friend_id; }
    const std::string& DisplayName() const { return display_name; }
    const std::string& AvatarUrl() const { return avatar_url; }
    void FromJson(const Json& j) override {
        JsonUtility::Read(j, "friend_id", friend_id);
        JsonUtility::Read(j, "display_name", display_name);
        JsonUtility::Read(j, "avatar_url", avatar_url);
    }
};

/// "popup_appeared": the player whose popup opened, and where.
struct PopupAppearedEvent : BaseEvent {
    std::string display_name, quorvel_id;
    quorvel::FriendState friend_state = quorvel::FriendState::Friends;
    EventPlacement placement = EventPlacement::None;
    bool online = false;
    std::string channel_id, channel_name, guild_id, guild_name;
    bool guild_mate = false;
    std::string sys_id;
    const std::string& DisplayName() const { return display_name; }
    const std::string& QuorvelId() const { return quorvel_id; }
    quorvel::FriendState FriendState() const { return friend_state; }
    EventPlacement Placement() const { return placement; }
    bool Online() const { return online; }
    const std::string& ChannelId() const { return channel_id; }
    const std::string& ChannelName() const { return channel_name; }
    const std::string& GuildId() const { return guild_id; }
    const std::string& GuildName() const { return guild_name; }
    bool GuildMate() const { return guild_mate; }
    const std::string& SysId() const { return sys_id; }
    void FromJson(const Json& j) override {
        JsonUtility::Read(j, "display_name", display_name);
        JsonUtility::Read(j, "quorvel_id", quorvel_id);
        JsonUtility::Read(j, "friend_state", friend_state);
        JsonUtility::Read(j, "placement", placement);
        JsonUtility::Read(j, "online", online);
        JsonUtility::Read(j, "channel_id", channel_id);
        JsonUtility::Read(j, "channel_name", channel_name);
        JsonUtility::Read(j, "guild_id", guild_id);
        JsonUtility::Read(j, "guild_name", guild_name);
        JsonUtility::Read(j, "guild_mate", guild_mate);
        JsonUtility::Read(j, "sys_id", sys_id);
    }
};

/// "popup_button_clicked": which of the game's popup buttons was pressed.
struct PopupButtonClickedEvent : BaseEvent {
    int button_id = 0;
    int ButtonId() const { return button_id; }
    void FromJson(const Json& j) override { JsonUtility::Read(j, "button_id", button_id); }
};

/// "action": what the page asks of the window (exit, retry, a permission).
struct ActionEvent : BaseEvent {
    bool exit = false, askpermission = false, force = false, retry = false;
    bool Exit() const { return exit; }
    bool Askpermission() const { return askpermission; }
    bool Force() const { return force; }
    bool Retry() const { return retry; }
    void FromJson(const Json& j) override {
        JsonUtility::Read(j, "exit", exit);
        JsonUtility::Read(j, "askpermission", askpermission);
        JsonUtility::Read(j, "force", force);
        JsonUtility::Read(j, "retry", retry);
    }
};

/// Declared for games; no message produces these.
struct DebugModeEvent : BaseEvent {
    int enable = 0;
    void FromJson(const Json& j) override { JsonUtility::Read(j, "enable", enable); }
};
/// "logged_out" (no arguments).
struct LoggedOutEvent : BaseEvent {};
/// "game_login_request" (no arguments).
struct GameLoginRequestEvent : BaseEvent {};

}  // namespace quorvel
