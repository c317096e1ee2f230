// The player's public profile and avatar through the page.
#pragma once

#include <functional>
#include <string>

#include "quorvel/client/core/QuorvelBaseObject.h"
#include "quorvel/client/core/ResponseRecords.h"

namespace quorvel {

class User : public QuorvelBaseObject {
public:
    template <typename T>
    using Callback = std::function<void(const T&)>;

    /// The signed-in player's public profile (id, name, avatar, rank).
    static void GetPlayerPublicInfo(Callback<GetPlayerPublicInfoResponseData> doneCallback = nullptr);
    /// The avatars every game offers.
    static void GetDefaultAvatars(Callback<GetAvatarsResponseData> doneCallback = nullptr);
    /// The avatars of this game.
    static void GetGameAvatars(Callback<GetAvatarsResponseData> doneCallback = nullptr);
    /// Renames the player; the page then sends "renamed".
    static void SetDisplayName(const std::string& displayName, Callback<ResponseData> doneCallback = nullptr);
    /// Picks the player's avatar by its id.
    static void SetAvatar(int avatarID, Callback<ResponseData> doneCallback = nullptr);
};

}  // namespace quorvel
