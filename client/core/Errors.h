// The client's error codes: the page's refusals (1-16), "not initialized"
// (-1) and the device-side refusals (1000+), with their text forms.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

enum class Errors : int32_t {
    NotInitialized = -1,
    Unknown = 1,
    NotAuthorized = 2,
    NoMessage = 3,
    NoChannel = 4,
    QuorvelNotReady = 5,
    NoGameId = 6,
    NoSuchLeaderboard = 7,
    NoLeaderboardsForTheGame = 8,
    NoAchievementsForTheGame = 9,
    NoGuildsForTheGame = 10,
    NotInGuild = 11,
    NoSuchAchievement = 12,
    WrongAchievementType = 13,
    AchievementIsNotPublished = 14,
    LeaderboardReportsTooOften = 15,
    FailedToJoinChannel = 16,
    NoAccessToken = 1000,
    StorageRequestsMadeTooOften = 1001,
    NoSuchProduct = 1002,
    StorePurchasing_PurchasingUnavailable = 1010,
    StorePurchasing_NoProductsAvailable = 1011,
    StorePurchasing_AppNotKnown = 1012,
    StorePurchasing_ProductIsNotAvailable = 1013,
    StorePurchasing_PurchaseFailed = 1014,
};

/// The name of a code ("NoAccessToken"); a code without a name gives its
/// decimal digits ("42").
std::string ToString(Errors code);

}  // namespace quorvel
