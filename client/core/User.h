// The player's public profile and avatar through the page.
#pragma once

#include <functional>
#include <string>

#include "quorvel/client/core/QuorvelBaseObject.h"
#include "quorvel/client/core/ResponseRecords.h"

namespace quorvel {

/// The signed-in player's public profile and avatar through the social page.
/// Every call is a page request: sent once the page is ready and a player
/// is signed in (it waits in the queue until then), and called back once,
/// on the main thread inside engine::Loop::Frame, with the page's reply. A
/// call before MainController::Init is dropped and never calls back.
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
    /// Renames the player; the page then sends "renamed"
    /// (Events::OnPlayerNameChanged).
    static void SetDisplayName(const std::string& displayName, Callback<ResponseData> doneCallback = nullptr);
    /// Picks the player's avatar by its id (from GetDefaultAvatars or
    /// GetGameAvatars); the page then sends "avatar_changed".
    static void SetAvatar(int avatarID, Callback<ResponseData> doneCallback = nullptr);
};

}  // namespace quorvel
