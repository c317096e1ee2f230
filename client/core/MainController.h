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

/// The game's entry to the client: start-up, the window and the page's own
/// screens. Everything runs on the game's main thread: call
/// engine::Loop::Frame once per frame, and every callback of the client
/// runs inside it. The Open... calls are page commands that open the window
/// first; their callback says the page took the command. It never runs
/// before the page is ready, and runs again each time a command that the
/// page refused for a moment (code 5 or 2) is sent again.
class MainController : public QuorvelBaseObject {
public:
    /// Starts the client with the game's configuration (kept; start-up may
    /// set its platform). Returns at once: the page loads in the background,
    /// the dictionaries are fetched, and then Config::OnReadyCallback runs
    /// once, in a later frame. Page calls made from now on are queued and
    /// sent once the page reports ready. A second Init while the client runs
    /// logs "Quorvel was already Initialized" and changes nothing; an empty
    /// config logs an error and starts nothing.
    static void Init(std::shared_ptr<Config> config);
    /// Shows the client's window with the page (Config::OpenWithFade and
    /// Config::OpenAnimation say how).
    static void Open();
    /// Hides the client's window and raises Events::OnQuorvelClosed.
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
    /// Places the window inside the game's screen, in screen pixels; from
    /// then on it keeps that frame instead of following the screen's size.
    static void SetFrame(const engine::Rect& rect);
    /// Shows or hides the window's own close button.
    static void SetCloseButtonVisible(bool visible);
    /// The signed-in player's public profile (the same call as User::GetPlayerPublicInfo).
    static void GetPlayerPublicInfo(std::function<void(const GetPlayerPublicInfoResponseData&)> doneCallback = nullptr);
};

}  // namespace quorvel
