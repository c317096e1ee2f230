// The typed reply records: a ResponseData with the `data` of one kind of
// request (guild, search, achievements, player, leaderboard, avatars, friends).
#pragma once

#include <memory>
#include <vector>

#include "quorvel/client/core/ResponseData.h"
#include "quorvel/client/core/SocialRecords.h"

namespace quorvel {

/// A ResponseData whose member "data" holds a `DataT`.
template <typename Self, typename DataT>
struct DataResponse : ResponseData {
    // Value-initialised, so a record that FromJson has not filled yet holds the defaults of DataT,
    // such as an empty vector for friends.
    DataT data{};
    const DataT& Data() const { return data; }
    // Self is still incomplete when this base is instantiated, but the body is compiled later, so
    // TYPE_NAME can be declared in the derived record. TypedReply prints the same constant when a
    // reply has another type.
    const char* TypeName() const override { return Self::TYPE_NAME; }
    void FromJson(const Json& j) override {
        // Without this call the base part of the record would stay unread, since this override
        // replaces it.
        ResponseData::FromJson(j);
        JsonUtility::Read(j, "data", data);
    }
    std::unique_ptr<ResponseData> Clone() const override {
        // The cast holds only if a record passes its own name as Self; another record's name would
        // compile and then copy a type the object is not.
        return std::make_unique<Self>(static_cast<const Self&>(*this));
    }
};

struct GetGuildInfoResponseData : DataResponse<GetGuildInfoResponseData, GuildData> {
    static constexpr const char* TYPE_NAME = "GetGuildInfoResponseData";
};
struct SearchForGuildsResponseData : DataResponse<SearchForGuildsResponseData, SearchResultForGuilds> {
    static constexpr const char* TYPE_NAME = "SearchForGuildsResponseData";
};
struct GetAchievementsResponseData : DataResponse<GetAchievementsResponseData, AchievementsData> {
    static constexpr const char* TYPE_NAME = "GetAchievementsResponseData";
};
struct GetPlayerPublicInfoResponseData : DataResponse<GetPlayerPublicInfoResponseData, PlayerPublicInfoData> {
    static constexpr const char* TYPE_NAME = "GetPlayerPublicInfoResponseData";
};
struct GetLeaderboardResponseData : DataResponse<GetLeaderboardResponseData, LeaderboardData> {
    static constexpr const char* TYPE_NAME = "GetLeaderboardResponseData";
};
struct GetAvatarsResponseData : DataResponse<GetAvatarsResponseData, AvatarsData> {
    static constexpr const char* TYPE_NAME = "GetAvatarsResponseData";
};
// The data here is a bare JSON array of players, with no wrapping record such as
// SearchResultForGuilds.
struct GetFriendsResponseData : DataResponse<GetFriendsResponseData, std::vector<PlayerPublicInfoData>> {
    static constexpr const char* TYPE_NAME = "GetFriendsResponseData";
};

}  // namespace quorvel
