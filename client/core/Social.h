// Leaderboards, achievements, guilds and friends through the page.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quorvel/client/core/EventRecords.h"
#include "quorvel/client/core/QuorvelBaseObject.h"
#include "quorvel/client/core/ResponseRecords.h"

namespace quorvel {

class AndroidGooglePlay;
class IOSAppStore;

class Social : public QuorvelBaseObject {
public:
    template <typename T>
    using Callback = std::function<void(const T&)>;

    /// A confirmed report, kept in order behind earlier score reports, sent
    /// again every 10 s until the page confirms it, saved across restarts.
    /// `customData` is percent-encoded; none sends "".
    static void ReportLeaderboardScore(const std::string& leaderboardId, float newScore,
                                       const std::optional<std::string>& customData = std::nullopt,
                                       ResponseCallback doneCallback = nullptr);
    /// The records of a leaderboard, with the player's own rank and score.
    static void GetLeaderboardScores(const std::string& leaderboardId,
                                     Callback<GetLeaderboardResponseData> doneCallback = nullptr);
    /// A confirmed report that keeps no order.
    static void ReportAchievementProgress(int achId, int progress, ResponseCallback doneCallback = nullptr);
    /// The game's achievements with the player's progress.
    static void GetAchievementsInfo(Callback<GetAchievementsResponseData> doneCallback = nullptr);
    /// Immediate; saved across restarts.
    static void AddGuildExperience(int experience, ResponseCallback doneCallback = nullptr);
    /// The player's guild; with `fullInfo` its members and requests too.
    static void GetGuildInfo(bool fullInfo, Callback<GetGuildInfoResponseData> doneCallback = nullptr);
    /// Creates a guild led by the player.
    static void CreateNewGuild(const std::string& name, const std::string& description, bool isPublic,
                               Callback<ResponseData> doneCallback = nullptr);
    /// Asks to join the guild with that id.
    static void JoinGuild(const std::string& guildId, Callback<ResponseData> doneCallback = nullptr);
    /// Leaves the player's guild.
    static void LeaveGuild(Callback<ResponseData> doneCallback = nullptr);
    /// Deletes the guild the player leads.
    static void DeleteGuild(Callback<ResponseData> doneCallback = nullptr);
    /// Accepts a join request to the player's guild.
    static void ApproveGuildMember(const std::string& memberId, Callback<ResponseData> doneCallback = nullptr);
    /// Refuses a join request to the player's guild.
    static void RejectGuildMember(const std::string& memberId, Callback<ResponseData> doneCallback = nullptr);
    /// The same page command as rejecting a join request.
    static void KickGuildMember(const std::string& memberId, Callback<ResponseData> doneCallback = nullptr);
    /// Guilds whose name holds `searchText`.
    static void SearchForGuilds(const std::string& searchText,
                                Callback<SearchForGuildsResponseData> doneCallback = nullptr);
    /// The player's friends, or requests, in the given state.
    static void GetFriends(FriendState state, Callback<GetFriendsResponseData> doneCallback = nullptr);
    /// Sends that player a friend request.
    static void AddFriend(const std::string& friendId, Callback<ResponseData> doneCallback = nullptr);
    /// Removes that player from the player's friends.
    static void RemoveFriend(const std::string& friendId, Callback<ResponseData> doneCallback = nullptr);

    /// The process-wide store-platform adapters (made when first asked for).
    static std::shared_ptr<quorvel::AndroidGooglePlay> AndroidGooglePlay();
    /// The App Store adapter (made when first asked for).
    static std::shared_ptr<quorvel::IOSAppStore> IOSAppStore();
};

}  // namespace quorvel
