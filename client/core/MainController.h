// The game's entry to the client: start-up, the window and the page's own
// screens (leaderboards, achievements, friends, guilds, a channel).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "quorvel/client/core/Config.h"
#include "quorvel/client/core/QuorvelBaseObject.h"
#include "quorvel/client/core/ResponseRecords.h"
#include "quorvel/engine/core/Math.h"

namespace quorvel {

class MainController : public QuorvelBaseObject {
public:
    /// Starts the client with the game's configuration (kept; start-up may
    /// set its platform).
    static void Init(std::shared_ptr<Config> config);
    /// Shows the client's window with the page.
    static void Open();
    /// Hides the client's window.
    static void Close();
    /// Opens the window on the game's leaderboards.
    static void OpenLeaderboards(ResponseCallback doneCallback = nullptr);
    /// Opens the window on the game's achievements.
    static void OpenAchievements(ResponseCallback doneCallback = nullptr);
    /// Opens the window on the player's friends.
    static void OpenFriends(ResponseCallback doneCallback = nullptr);
    /// Opens the window on the list of guilds.
    static void OpenGuilds(ResponseCallback doneCallback = nullptr);
    /// Opens the window on the player's own guild.
    static void OpenMyGuild(ResponseCallback doneCallback = nullptr);
    /// Opens the window on one chat channel.
    static void OpenChannel(const std::string& channelId, ResponseCallback doneCallback = nullptr);
    /// Places the window inside the game's screen.
    static void SetFrame(const engine::Rect& rect);
    /// Shows or hides the window's own close button.
    static void SetCloseButtonVisible(bool visible);
    /// The signed-in player's public profile (the same call as User::GetPlayerPublicInfo).
    static void GetPlayerPublicInfo(std::function<void(const GetPlayerPublicInfoResponseData&)> doneCallback = nullptr);
};

}  // namespace quorvel
