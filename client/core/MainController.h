// The game's entry to the client: start-up, the window and the page's own
// screens (leaderboards, achievements, friends, guilds, a channel).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "client/core/Config.h"
#include "client/core/QuorvelBaseObject.h"
#include "client/core/ResponseRecords.h"
#include "engine/core/Math.h"

namespace quorvel {

class MainController : public QuorvelBaseObject {
public:
    /// Starts the client with the game's configuration (kept; start-up may
    /// set its platform).
    static void Init(std::shared_ptr<Config> config);
    static void Open();
    static void Close();
    static void OpenLeaderboards(ResponseCallback doneCallback = nullptr);
    static void OpenAchievements(ResponseCallback doneCallback = nullptr);
    static void OpenFriends(ResponseCallback doneCallback = nullptr);
    static void OpenGuilds(ResponseCallback doneCallback = nullptr);
    static void OpenMyGuild(ResponseCallback doneCallback = nullptr);
    static void OpenChannel(const std::string& channelId, ResponseCallback doneCallback = nullptr);
    static void SetFrame(const engine::Rect& rect);
    static void SetCloseButtonVisible(bool visible);
    static void GetPlayerPublicInfo(std::function<void(const GetPlayerPublicInfoResponseData&)> doneCallback = nullptr);
};

}  // namespace quorvel
