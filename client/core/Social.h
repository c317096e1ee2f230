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

/// Leaderboards, achievements, guilds and friends through the social page.
///
/// Every call is a page command: queued at once, sent when the page is
/// ready, and answered on the main thread inside engine::Loop::Frame. Three
/// kinds of answer:
/// - *confirmed reports* (ReportLeaderboardScore, ReportAchievementProgress)
///   stay queued until the page confirms them, are sent again every 10 s
///   and survive a restart; the callback runs on each reply, so it may run
///   more than once, and after a restart the report is sent without it;
/// - *requests* (the Get..., guild and friend calls) call back once, with
///   the page's reply; while nobody is logged in (code 2) they wait in the
///   queue for a login;
/// - AddGuildExperience is *immediate*: the callback says the page took it.
///
/// A refusal is `success` false with an Error (codes in Errors). A call
/// before MainController::Init is dropped and never calls back.
class Social : public QuorvelBaseObject {
public:
    template <typename T>
    using Callback = std::function<void(const T&)>;

    /// Reports `newScore` to a leaderboard: a confirmed report, kept in order
    /// behind earlier score reports, sent again every 10 s until the page
    /// answers, saved across restarts. The board keeps whole numbers: the
    /// float goes out in its shortest form (7 significant digits) and comes
    /// back from GetLeaderboardScores as an int32. A success, or a final
    /// refusal (7 `NoSuchLeaderboard`, 12, 13, 14), ends the report; any other
    /// refusal keeps it for the next try and the callback runs again then
    /// (15 `LeaderboardReportsTooOften` and 2 `NotAuthorized` are such
    /// refusals: the report is kept, not dropped). `customData` is
    /// percent-encoded on the way; none sends "".
    static void ReportLeaderboardScore(const std::string& leaderboardId, float newScore,
                                       const std::optional<std::string>& customData = std::nullopt,
                                       ResponseCallback doneCallback = nullptr);
    /// The records of a leaderboard, with the player's own rank and score in
    /// `data.Rank()` and `data.Score()` (whole numbers). Called back once.
    static void GetLeaderboardScores(const std::string& leaderboardId,
                                     Callback<GetLeaderboardResponseData> doneCallback = nullptr);
    /// Reports progress on an achievement: a confirmed report like a score
    /// report, but not kept in order behind others. `achId` is the number
    /// that GetAchievementsInfo lists as `AchId` (the reference service
    /// numbers a catalogue entry whose id is not a number by its place,
    /// from 1). Final refusals: 7, 12 `NoSuchAchievement`, 13
    /// `WrongAchievementType`, 14 `AchievementIsNotPublished`. A completion
    /// also raises Events::OnAchievementCompleted.
    static void ReportAchievementProgress(int achId, int progress, ResponseCallback doneCallback = nullptr);
    /// The game's achievements with the player's progress. Called back once.
    static void GetAchievementsInfo(Callback<GetAchievementsResponseData> doneCallback = nullptr);
    /// Adds experience to the player's guild. Immediate: the callback says the
    /// page took it (again after each refusal for a moment, code 5 or 2). Saved
    /// across restarts, and counted once at the service even when sent again.
    static void AddGuildExperience(int experience, ResponseCallback doneCallback = nullptr);
    /// The player's guild; with `fullInfo` its members and join requests too.
    /// A player without a guild gets code 11 `NotInGuild`. Called back once.
    static void GetGuildInfo(bool fullInfo, Callback<GetGuildInfoResponseData> doneCallback = nullptr);
    /// Creates a guild led by the player; the page then sends "new_guild"
    /// (Events::OnNewGuild). A newer call replaces one still queued (the older
    /// one's callback hears code 1). Read the guild back with GetGuildInfo.
    static void CreateNewGuild(const std::string& name, const std::string& description, bool isPublic,
                               Callback<ResponseData> doneCallback = nullptr);
    /// Joins an open guild, or asks to join a closed one. Called back once.
    static void JoinGuild(const std::string& guildId, Callback<ResponseData> doneCallback = nullptr);
    /// Leaves the player's guild. Called back once.
    static void LeaveGuild(Callback<ResponseData> doneCallback = nullptr);
    /// Deletes the guild the player leads. Called back once.
    static void DeleteGuild(Callback<ResponseData> doneCallback = nullptr);
    /// Accepts a join request to the player's guild. Called back once.
    static void ApproveGuildMember(const std::string& memberId, Callback<ResponseData> doneCallback = nullptr);
    /// Refuses a join request to the player's guild. Called back once.
    static void RejectGuildMember(const std::string& memberId, Callback<ResponseData> doneCallback = nullptr);
    /// Removes a member from the player's guild: the same page command as
    /// rejecting a join request, so one replaces the other while queued.
    static void KickGuildMember(const std::string& memberId, Callback<ResponseData> doneCallback = nullptr);
    /// Guilds whose name holds `searchText`. Called back once.
    static void SearchForGuilds(const std::string& searchText,
                                Callback<SearchForGuildsResponseData> doneCallback = nullptr);
    /// The player's friends, or friend requests, in the given state. Called back once.
    static void GetFriends(FriendState state, Callback<GetFriendsResponseData> doneCallback = nullptr);
    /// Sends that player a friend request. Called back once.
    static void AddFriend(const std::string& friendId, Callback<ResponseData> doneCallback = nullptr);
    /// Removes that player from the player's friends. Called back once.
    static void RemoveFriend(const std::string& friendId, Callback<ResponseData> doneCallback = nullptr);

    /// The process-wide store-platform adapters (made when first asked for).
    static std::shared_ptr<quorvel::AndroidGooglePlay> AndroidGooglePlay();
    /// The App Store adapter (made when first asked for).
    static std::shared_ptr<quorvel::IOSAppStore> IOSAppStore();
};

}  // namespace quorvel
