// Text forms of the error codes: the message of a reply made on the device
// when its maker gives none.
#include "quorvel/client/core/Errors.h"

namespace quorvel {

// Turns an error code into text through one switch: a code listed there gives its enumerator's
// name, and any other value falls out of the switch to its decimal digits. It keeps no state, and
// every input yields a non-empty text.
std::string ToString(Errors code) {
    // There is no default case, so a compiler that checks enum switches can report an enumerator
    // added to Errors without a name here. Each text repeats its enumerator exactly, prefix
    // included: 1010 gives "StorePurchasing_PurchasingUnavailable".
    switch (code) {
        case Errors::NotInitialized: return "NotInitialized";
        case Errors::Unknown: return "Unknown";
        case Errors::NotAuthorized: return "NotAuthorized";
        case Errors::NoMessage: return "NoMessage";
        case Errors::NoChannel: return "NoChannel";
        case Errors::QuorvelNotReady: return "QuorvelNotReady";
        case Errors::NoGameId: return "NoGameId";
        case Errors::NoSuchLeaderboard: return "NoSuchLeaderboard";
        case Errors::NoLeaderboardsForTheGame: return "NoLeaderboardsForTheGame";
        case Errors::NoAchievementsForTheGame: return "NoAchievementsForTheGame";
        case Errors::NoGuildsForTheGame: return "NoGuildsForTheGame";
        case Errors::NotInGuild: return "NotInGuild";
        case Errors::NoSuchAchievement: return "NoSuchAchievement";
        case Errors::WrongAchievementType: return "WrongAchievementType";
        case Errors::AchievementIsNotPublished: return "AchievementIsNotPublished";
        case Errors::LeaderboardReportsTooOften: return "LeaderboardReportsTooOften";
        case Errors::FailedToJoinChannel: return "FailedToJoinChannel";
        case Errors::NoAccessToken: return "NoAccessToken";
        case Errors::StorageRequestsMadeTooOften: return "StorageRequestsMadeTooOften";
        case Errors::NoSuchProduct: return "NoSuchProduct";
        case Errors::StorePurchasing_PurchasingUnavailable: return "StorePurchasing_PurchasingUnavailable";
        case Errors::StorePurchasing_NoProductsAvailable: return "StorePurchasing_NoProductsAvailable";
        case Errors::StorePurchasing_AppNotKnown: return "StorePurchasing_AppNotKnown";
        case Errors::StorePurchasing_ProductIsNotAvailable: return "StorePurchasing_ProductIsNotAvailable";
        case Errors::StorePurchasing_PurchaseFailed: return "StorePurchasing_PurchaseFailed";
    }
    // Reached by values without an enumerator, which the enum can hold because its underlying type
    // is fixed as int32_t. A default-constructed Error has code 0 and so gives "0", while -1 has a
    // case and gives "NotInitialized".
    return std::to_string(static_cast<int32_t>(code));
}

}  // namespace quorvel
