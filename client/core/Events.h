// Process-wide hooks raised from page messages. Each hook holds a list of
// handlers; raising one with no handler does nothing. For the two page
// requests the value of the last handler is used.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/client/core/ConnectionState.h"
#include "quorvel/client/core/EventRecords.h"

namespace quorvel {

class PopupButtons;

/// A list of handlers of one hook.
template <typename... Args>
class Hook {
public:
    using Handler = std::function<void(Args...)>;
    Hook& operator+=(Handler h) {
        m_Handlers.push_back(std::move(h));
        return *this;
    }
    /// Adds a handler (the same as +=).
    void Add(Handler h) { m_Handlers.push_back(std::move(h)); }
    bool HasHandlers() const { return !m_Handlers.empty(); }
    /// Removes every handler.
    void Clear() { m_Handlers.clear(); }
    /// Calls every handler in the order added (on a copy: a handler may add more).
    void Raise(Args... args) const {
        auto handlers = m_Handlers;
        for (auto& h : handlers)
            if (h) h(args...);
    }

private:
    std::vector<Handler> m_Handlers;
};

/// A hook whose handlers answer; the last handler's answer is the one used.
template <typename Result, typename... Args>
class RequestHook {
public:
    using Handler = std::function<Result(Args...)>;
    RequestHook& operator+=(Handler h) {
        m_Handlers.push_back(std::move(h));
        return *this;
    }
    /// Adds a handler (the same as +=).
    void Add(Handler h) { m_Handlers.push_back(std::move(h)); }
    bool HasHandlers() const { return !m_Handlers.empty(); }
    /// Removes every handler.
    void Clear() { m_Handlers.clear(); }
    /// Calls every handler; none when there is no handler.
    std::optional<Result> Raise(Args... args) const {
        std::optional<Result> last;
        auto handlers = m_Handlers;
        for (auto& h : handlers)
            if (h) last = h(args...);
        return last;
    }

private:
    std::vector<Handler> m_Handlers;
};

/// Answers "ask_new_guild": an error text refuses the guild; none or "" accepts it.
using QuorvelRequestNewGuild = std::function<std::string(const AskNewGuildEvent&)>;
/// Answers "popup_appeared" with the buttons to add to the player popup (null for none).
using QuorvelRequestPopupButtonsAppeared =
    std::function<std::shared_ptr<PopupButtons>(const PopupAppearedEvent&)>;

/// Hooks raised from the page's messages. Handlers run on the main thread
/// inside engine::Loop::Frame, in the order added, every time the message
/// arrives; they live for the whole process, so a handler that reaches an
/// object of a scene should be wrapped in engine::Guarded (it is then
/// skipped once the object is gone).
class Events {
public:
    /// "authorised": a player signed in on the page.
    static inline Hook<const AuthorizedEvent&> OnPlayerAuthorized;
    /// "logged_out": the player signed out.
    static inline Hook<> OnPlayerLoggedOut;
    /// The client's window was closed.
    static inline Hook<> OnQuorvelClosed;
    /// "renamed": the player's display name changed.
    static inline Hook<const RenamedEvent&> OnPlayerNameChanged;
    /// "avatar_changed": the player picked another avatar.
    static inline Hook<const AvatarChangedEvent&> OnPlayerAvatarChanged;
    /// "rank_changed": the player's rank moved.
    static inline Hook<const RankChangedEvent&> OnRankChanged;
    /// "new_guild": the player created a guild.
    static inline Hook<const NewGuildEvent&> OnNewGuild;
    /// "joined_guild": the player joined a guild.
    static inline Hook<const NewGuildEvent&> OnJoinedGuild;
    /// Declared for games; no page message raises it.
    static inline Hook<const NewGuildEvent&> OnGuildAccepted;
    /// "ach_completed": the player completed an achievement.
    static inline Hook<const AchievementCompletedEvent&> OnAchievementCompleted;
    /// "new_message": a chat message arrived.
    static inline Hook<const NewMessageEvent&> OnNewMessageReceived;
    /// "game_login_request": the page asks the game to log the player in.
    static inline Hook<> OnGameLoginRequest;
    /// "ask_new_guild": the game accepts ("") or refuses (an error text) a new guild.
    static inline RequestHook<std::string, const AskNewGuildEvent&> OnNewGuildRequest;
    /// "popup_appeared": the game adds its buttons to a player's popup.
    static inline RequestHook<std::shared_ptr<PopupButtons>, const PopupAppearedEvent&> OnPopupOpened;
    /// "new_friend_request": someone asked to be the player's friend.
    static inline Hook<const FriendEvent&> OnNewFriendRequest;
    /// "friend_accepted": a friend request of the player was accepted.
    static inline Hook<const FriendEvent&> OnFriendAccepted;
    /// The client's connection to its page changed (connecting, ready,
    /// unreachable with the next try, browser restarting): raised on the
    /// main thread, once per change, for the whole process.
    static inline Hook<const ConnectionStateEvent&> OnConnectionStateChanged;
};

}  // namespace quorvel
