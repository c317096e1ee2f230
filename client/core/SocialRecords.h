// The data records that the page's replies carry: leaderboards, achievements,
// avatars, guilds and players. Members are read by their exact JSON names;
// enumerations travel as numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/client/core/JsonUtility.h"

namespace quorvel {

// Holds what a page reply carries once it is read: plain records with public members and fixed
// defaults, a FromJson that fills them and const getters for game code. Larger records own smaller
// ones by value, so copying a GuildData copies its members list too. Getters for strings, lists
// and nested records return references, valid only while the record lives. Members are named after
// their JSON keys, while some getters use clearer names, such as Experience() for exp. The
// enumeration numbers are shared with the page, so existing ones must keep their values.
enum class AchievementType : int32_t { Progress = 0, Incremental = 1, OneTime = 2 };

/// A member's standing in a guild.
enum class GroupPlayerState : int32_t { None = -1, SuperAdmin = 0, Admin = 1, Member = 2, JoinRequest = 3 };

// One row of a leaderboard; the general, friends and guild mates lists all use this shape.
struct LeaderboardRecord {
    std::string display_name;
    int32_t rank = 0;
    int32_t globalRank = 0;
    int32_t score = 0;
    std::string quorvel_id;
    // FromJson adds no decoding step, so this is the text as the page sends it, although
    // ReportLeaderboardScore percent-encodes what it sends.
    std::string custom_data;
    std::string avatar_url;

    const std::string& DisplayName() const { return display_name; }
    int32_t Rank() const { return rank; }
    int32_t GlobalRank() const { return globalRank; }
    int32_t Score() const { return score; }
    const std::string& QuorvelId() const { return quorvel_id; }
    const std::string& CustomData() const { return custom_data; }
    const std::string& AvatarUrl() const { return avatar_url; }
    void FromJson(const Json& j);
};

struct LeaderboardData {
    std::string leaderboard_name;
    std::string leaderboard_id;
    // The player's own rank and score are read from the reply itself, not looked up in the lists
    // below, so they do not depend on the player having a row there.
    int32_t rank = 0;
    int32_t score = 0;
    std::vector<LeaderboardRecord> records;
    std::vector<LeaderboardRecord> friends;
    std::vector<LeaderboardRecord> guildMates;

    const std::string& LeaderboardName() const { return leaderboard_name; }
    const std::string& LeaderboardId() const { return leaderboard_id; }
    int32_t Rank() const { return rank; }
    int32_t Score() const { return score; }
    const std::vector<LeaderboardRecord>& Records() const { return records; }
    const std::vector<LeaderboardRecord>& Friends() const { return friends; }
    const std::vector<LeaderboardRecord>& GuildMates() const { return guildMates; }
    void FromJson(const Json& j);
};

// One level of a multi-level achievement, held in AchievementInfo::levels_data.
struct AchievementProgress {
    int32_t points = 0;
    int32_t score_to_complete = 0;

    int32_t Points() const { return points; }
    int32_t ScoreToComplete() const { return score_to_complete; }
    void FromJson(const Json& j);
};

struct AchievementInfo {
    int32_t ach_id = 0;
    std::string name;
    std::string description;
    // The default equals the page's number 0, so an unread type cannot be told from a real
    // Progress.
    AchievementType type = AchievementType::Progress;
    std::string icon_url;
    int32_t order = 0;
    int32_t points = 0;
    int32_t scores = 0;
    int32_t scores_to_complete = 0;
    bool is_multi_level = false;
    int32_t level = 0;
    // Arrives separately from level and is_multi_level, and nothing here ties its size to them.
    // Check the size before using level to pick an entry.
    std::vector<AchievementProgress> levels_data;
    bool is_completed = false;
    // 64 bits wide, unlike the other numbers of this record; 0 until it is read.
    int64_t completionDate = 0;

    int32_t AchId() const { return ach_id; }
    const std::string& Name() const { return name; }
    const std::string& Description() const { return description; }
    AchievementType Type() const { return type; }
    const std::string& IconUrl() const { return icon_url; }
    int32_t Order() const { return order; }
    int32_t Points() const { return points; }
    int32_t Scores() const { return scores; }
    int32_t ScoresToComplete() const { return scores_to_complete; }
    bool IsMultiLevel() const { return is_multi_level; }
    int32_t Level() const { return level; }
    const std::vector<AchievementProgress>& LevelsData() const { return levels_data; }
    bool IsCompleted() const { return is_completed; }
    int64_t CompletionDate() const { return completionDate; }
    void FromJson(const Json& j);
};

struct AchievementsData {
    std::vector<AchievementInfo> achievements;
    // Taken from the reply, not summed from the list, so changing achievements leaves it as it
    // was.
    int32_t scores = 0;

    const std::vector<AchievementInfo>& Achievements() const { return achievements; }
    int32_t Scores() const { return scores; }
    void FromJson(const Json& j);
};

struct AvatarInfo {
    std::string name;
    // The number that User::SetAvatar expects.
    int32_t id = 0;

    const std::string& Name() const { return name; }
    int32_t Id() const { return id; }
    void FromJson(const Json& j);
};

struct AvatarsData {
    std::vector<AvatarInfo> avatars_info;
    // One address for the whole list; the single entries carry only a name and an id.
    std::string remote_url;

    const std::vector<AvatarInfo>& AvatarsInfo() const { return avatars_info; }
    const std::string& RemoteUrl() const { return remote_url; }
    void FromJson(const Json& j);
};

struct GuildGeneralData {
    std::string guild_id;
    std::string display_name;
    std::string description;
    // The page's own count. It is not derived from GuildData::members, so the two can differ.
    int32_t players_count = 0;
    bool open = false;

    const std::string& GuildId() const { return guild_id; }
    const std::string& DisplayName() const { return display_name; }
    const std::string& Description() const { return description; }
    int32_t PlayersCount() const { return players_count; }
    // Named differently from its member because the JSON key is "open".
    bool Public() const { return open; }
    void FromJson(const Json& j);
};

struct GuildInfo {
    int32_t exp = 0;
    int32_t level = 0;

    int32_t Experience() const { return exp; }
    int32_t Level() const { return level; }
    void FromJson(const Json& j);
};

struct GuildMemberInfo {
    std::string displayName;
    std::string id;
    // None is -1 because 0 already means SuperAdmin; a zero default would give an unread member
    // the highest standing.
    GroupPlayerState state = GroupPlayerState::None;
    int32_t rank = 0;
    int32_t totalExperience = 0;

    const std::string& DisplayName() const { return displayName; }
    const std::string& MemberId() const { return id; }
    GroupPlayerState State() const { return state; }
    int32_t Rank() const { return rank; }
    int32_t TotalExperience() const { return totalExperience; }
    void FromJson(const Json& j);
};

struct GuildData {
    GuildGeneralData general_data;
    GuildInfo info;
    // May hold join requests besides real members, told apart by state. With states 0, 2 and 3 the
    // list has three entries but two members, so filter out JoinRequest before counting or listing
    // players.
    std::vector<GuildMemberInfo> members;

    const GuildGeneralData& GeneralData() const { return general_data; }
    const GuildInfo& Info() const { return info; }
    const std::vector<GuildMemberInfo>& Members() const { return members; }
    void FromJson(const Json& j);
};

// Search hits carry only the general data; experience, level and members come with GuildData from
// GetGuildInfo.
struct SearchResultForGuilds {
    std::vector<GuildGeneralData> guilds;

    const std::vector<GuildGeneralData>& Guilds() const { return guilds; }
    void FromJson(const Json& j);
};

// Used both for the player's own profile and for each friend, so a field added here appears in
// both replies.
struct PlayerPublicInfoData {
    std::string quorvel_id;
    std::string display_name;
    std::string avatar_url;

    const std::string& QuorvelId() const { return quorvel_id; }
    const std::string& DisplayName() const { return display_name; }
    const std::string& AvatarUrl() const { return avatar_url; }
    void FromJson(const Json& j);
};

}  // namespace quorvel
