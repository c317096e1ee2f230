// Each call is one page command with its slots filled.
#include "quorvel/client/core/Social.h"

#include "quorvel/client/core/TextForms.h"
#include "quorvel/client/payments/AndroidGooglePlay.h"
#include "quorvel/client/payments/IOSAppStore.h"

namespace quorvel {

using C = quorvel::Command;

// Turns each social action into a page command: the arguments fill the command's slots in the
// order listed, and the callback is moved along to receive the reply. Score and progress reports
// go through EvalCodeDelayed, guild experience through EvalCode, and the other requests through
// EvalCodeAdvanced, whose template argument names the record type the callback takes. That type
// has to agree with the command's reply as well. No state is kept between the calls here, and the
// last two methods hand out store adapters instead of sending a command.
void Social::ReportLeaderboardScore(const std::string& leaderboardId, float newScore,
                                    const std::optional<std::string>& customData, ResponseCallback doneCallback) {
    // No value and an empty string both send an empty slot. Otherwise quotes, spaces and other
    // reserved bytes become %XX, so "a b" goes out as "a%20b".
    std::string encoded = customData ? TextForms::PercentEncode(*customData) : "";
    EvalCodeDelayed(C::ReportLeaderboardScoresAsync, std::move(doneCallback), {leaderboardId, newScore, encoded});
}

void Social::GetLeaderboardScores(const std::string& leaderboardId, Callback<GetLeaderboardResponseData> cb) {
    EvalCodeAdvanced<GetLeaderboardResponseData>(C::GetLeaderboardScores, std::move(cb), {leaderboardId});
}

void Social::ReportAchievementProgress(int achId, int progress, ResponseCallback doneCallback) {
    EvalCodeDelayed(C::ReportAchievementProgressAsync, std::move(doneCallback), {achId, progress});
}

void Social::GetAchievementsInfo(Callback<GetAchievementsResponseData> cb) {
    EvalCodeAdvanced<GetAchievementsResponseData>(C::GetAchievementsInfo, std::move(cb));
}

void Social::AddGuildExperience(int experience, ResponseCallback doneCallback) {
    EvalCode(C::AddGuildExperience, std::move(doneCallback), {experience});
}

void Social::GetGuildInfo(bool fullInfo, Callback<GetGuildInfoResponseData> cb) {
    EvalCodeAdvanced<GetGuildInfoResponseData>(C::GetGuildInfo, std::move(cb), {fullInfo});
}

void Social::CreateNewGuild(const std::string& name, const std::string& description, bool isPublic,
                            Callback<ResponseData> cb) {
    // Slots are matched by position. Name and description are both strings, so swapping them would
    // still compile.
    EvalCodeAdvanced<ResponseData>(C::CreateNewGuild, std::move(cb), {name, description, isPublic});
}

void Social::JoinGuild(const std::string& guildId, Callback<ResponseData> cb) {
    EvalCodeAdvanced<ResponseData>(C::JoinGuild, std::move(cb), {guildId});
}

void Social::LeaveGuild(Callback<ResponseData> cb) { EvalCodeAdvanced<ResponseData>(C::LeaveGuild, std::move(cb)); }

void Social::DeleteGuild(Callback<ResponseData> cb) {
    EvalCodeAdvanced<ResponseData>(C::DeleteGuild, std::move(cb));
}

void Social::ApproveGuildMember(const std::string& memberId, Callback<ResponseData> cb) {
    EvalCodeAdvanced<ResponseData>(C::ApproveGuildMember, std::move(cb), {memberId});
}

void Social::RejectGuildMember(const std::string& memberId, Callback<ResponseData> cb) {
    EvalCodeAdvanced<ResponseData>(C::RejectGuildMember, std::move(cb), {memberId});
}

void Social::KickGuildMember(const std::string& memberId, Callback<ResponseData> cb) {
    EvalCodeAdvanced<ResponseData>(C::RejectGuildMember, std::move(cb), {memberId});
}

void Social::SearchForGuilds(const std::string& searchText, Callback<SearchForGuildsResponseData> cb) {
    EvalCodeAdvanced<SearchForGuildsResponseData>(C::SearchForGuild, std::move(cb), {searchText});
}

void Social::GetFriends(FriendState state, Callback<GetFriendsResponseData> cb) {
    // The state travels as its number, so the values of the FriendState enumerators are part of
    // the contract with the page.
    EvalCodeAdvanced<GetFriendsResponseData>(C::GetFriends, std::move(cb), {static_cast<int>(state)});
}

void Social::AddFriend(const std::string& friendId, Callback<ResponseData> cb) {
    EvalCodeAdvanced<ResponseData>(C::AddFriend, std::move(cb), {friendId});
}

void Social::RemoveFriend(const std::string& friendId, Callback<ResponseData> cb) {
    EvalCodeAdvanced<ResponseData>(C::RemoveFriend, std::move(cb), {friendId});
}

std::shared_ptr<quorvel::AndroidGooglePlay> Social::AndroidGooglePlay() {
    // The method shares its name with the class. A name before :: is looked up only among types
    // and namespaces, so the method does not hide the class here; the return type needs the
    // quorvel:: prefix inside the class declaration.
    return AndroidGooglePlay::AndroidInstance();
}

std::shared_ptr<quorvel::IOSAppStore> Social::IOSAppStore() { return IOSAppStore::IOSInstance(); }

}  // namespace quorvel
