// The player's public profile and avatar through the page.
#pragma once

#include <functional>
#include <string>

#include "client/core/QuorvelBaseObject.h"
#include "client/core/ResponseRecords.h"

namespace quorvel {

class User : public QuorvelBaseObject {
public:
    template <typename T>
    using Callback = std::function<void(const T&)>;

    static void GetPlayerPublicInfo(Callback<GetPlayerPublicInfoResponseData> doneCallback = nullptr);
    static void GetDefaultAvatars(Callback<GetAvatarsResponseData> doneCallback = nullptr);
    static void GetGameAvatars(Callback<GetAvatarsResponseData> doneCallback = nullptr);
    static void SetDisplayName(const std::string& displayName, Callback<ResponseData> doneCallback = nullptr);
    static void SetAvatar(int avatarID, Callback<ResponseData> doneCallback = nullptr);
};

}  // namespace quorvel
