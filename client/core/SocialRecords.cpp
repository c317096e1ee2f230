// Reading the page's data records by member name.
#include "quorvel/client/core/SocialRecords.h"

namespace quorvel {

using J = JsonUtility;

// Fills the reply records from JSON with one J::Read call per member, the key spelled exactly like
// the member. Nested records and lists go through the same call, so reading a GuildData also takes
// in its general data, its info and its members. The keys mix snake_case and camelCase, as in
// "display_name" and "globalRank", and making them uniform here would stop them from matching the
// page. A new field needs both a member in the header and a line here. The order of the reads does
// not matter, because no member is computed from another.
void LeaderboardRecord::FromJson(const Json& j) {
    J::Read(j, "display_name", display_name);
    J::Read(j, "rank", rank);
    J::Read(j, "globalRank", globalRank);
    J::Read(j, "score", score);
    J::Read(j, "quorvel_id", quorvel_id);
    J::Read(j, "custom_data", custom_data);
    J::Read(j, "avatar_url", avatar_url);
}

void LeaderboardData::FromJson(const Json& j) {
    J::Read(j, "leaderboard_name", leaderboard_name);
    J::Read(j, "leaderboard_id", leaderboard_id);
    J::Read(j, "rank", rank);
    J::Read(j, "score", score);
    J::Read(j, "records", records);
    J::Read(j, "friends", friends);
    J::Read(j, "guildMates", guildMates);
}

void AchievementProgress::FromJson(const Json& j) {
    J::Read(j, "points", points);
    J::Read(j, "score_to_complete", score_to_complete);
}

void AchievementInfo::FromJson(const Json& j) {
    J::Read(j, "ach_id", ach_id);
    J::Read(j, "name", name);
    J::Read(j, "description", description);
    // The number becomes the enumerator of that value: 2 is read as OneTime.
    J::Read(j, "type", type);
    J::Read(j, "icon_url", icon_url);
    J::Read(j, "order", order);
    J::Read(j, "points", points);
    J::Read(j, "scores", scores);
    J::Read(j, "scores_to_complete", scores_to_complete);
    J::Read(j, "is_multi_level", is_multi_level);
    J::Read(j, "level", level);
    // Each entry of this list is an AchievementProgress with its own points and target, apart from
    // the totals read above.
    J::Read(j, "levels_data", levels_data);
    J::Read(j, "is_completed", is_completed);
    J::Read(j, "completionDate", completionDate);
}

void AchievementsData::FromJson(const Json& j) {
    J::Read(j, "achievements", achievements);
    J::Read(j, "scores", scores);
}

void AvatarInfo::FromJson(const Json& j) {
    J::Read(j, "name", name);
    J::Read(j, "id", id);
}

void AvatarsData::FromJson(const Json& j) {
    J::Read(j, "avatars_info", avatars_info);
    J::Read(j, "remote_url", remote_url);
}

void GuildGeneralData::FromJson(const Json& j) {
    J::Read(j, "guild_id", guild_id);
    J::Read(j, "display_name", display_name);
    J::Read(j, "description", description);
    J::Read(j, "players_count", players_count);
    J::Read(j, "open", open);
}

void GuildInfo::FromJson(const Json& j) {
    J::Read(j, "exp", exp);
    J::Read(j, "level", level);
}

void GuildMemberInfo::FromJson(const Json& j) {
    J::Read(j, "displayName", displayName);
    J::Read(j, "id", id);
    J::Read(j, "state", state);
    J::Read(j, "rank", rank);
    J::Read(j, "totalExperience", totalExperience);
}

void GuildData::FromJson(const Json& j) {
    J::Read(j, "general_data", general_data);
    J::Read(j, "info", info);
    J::Read(j, "members", members);
}

void SearchResultForGuilds::FromJson(const Json& j) { J::Read(j, "guilds", guilds); }

// The same reader serves the player's own profile and the entries of the friends list, so a
// changed key affects both replies.
void PlayerPublicInfoData::FromJson(const Json& j) {
    J::Read(j, "quorvel_id", quorvel_id);
    J::Read(j, "display_name", display_name);
    J::Read(j, "avatar_url", avatar_url);
}

}  // namespace quorvel
