// Profile calls: typed requests.
#include "quorvel/client/core/User.h"

namespace quorvel {

using C = quorvel::Command;

// Sends the profile and avatar requests through EvalCodeAdvanced, whose template argument sets the
// record type the callback receives. Reads have typed records, while changes answer with a plain
// ResponseData.
void User::GetPlayerPublicInfo(Callback<GetPlayerPublicInfoResponseData> cb) {
    EvalCodeAdvanced<GetPlayerPublicInfoResponseData>(C::GetPlayerPublicInfo, std::move(cb));
}

void User::GetDefaultAvatars(Callback<GetAvatarsResponseData> cb) {
    EvalCodeAdvanced<GetAvatarsResponseData>(C::GetDefaultAvatars, std::move(cb));
}

// Shares its record type with GetDefaultAvatars, so a common callback cannot tell the two replies
// apart by type.
void User::GetGameAvatars(Callback<GetAvatarsResponseData> cb) {
    EvalCodeAdvanced<GetAvatarsResponseData>(C::GetGameAvatars, std::move(cb));
}

void User::SetDisplayName(const std::string& displayName, Callback<ResponseData> cb) {
    EvalCodeAdvanced<ResponseData>(C::SetDisplayName, std::move(cb), {displayName});
}

void User::SetAvatar(int avatarID, Callback<ResponseData> cb) {
    EvalCodeAdvanced<ResponseData>(C::SetAvatar, std::move(cb), {avatarID});
}

}  // namespace quorvel
