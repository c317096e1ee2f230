// Replies of the page to request commands ("request_reply" text). The first
// byte picks which request the reply answers (each reads its own typed
// record); the rest follows `{"id":<that request's id>,`. The same text is
// also read as every typed reply record on its own.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "quorvel/client/core/RequestsManager.h"
#include "quorvel/client/core/ResponseRecords.h"
#include "quorvel/client/core/Social.h"
#include "quorvel/client/core/User.h"
#include "tests/fuzz/FuzzClient.h"

using namespace quorvel;

namespace {

int g_Delivered = 0;

template <typename T>
std::function<void(const T&)> Count() {
    return [](const T& r) { g_Delivered += r.success ? 1 : 0; };
}

void Ask(uint8_t kind) {
    switch (kind % 8) {
        case 0:
            return Social::GetLeaderboardScores("lb", Count<GetLeaderboardResponseData>());
        case 1:
            return Social::GetAchievementsInfo(Count<GetAchievementsResponseData>());
        case 2:
            return Social::GetGuildInfo(true, Count<GetGuildInfoResponseData>());
        case 3:
            return Social::SearchForGuilds("g", Count<SearchForGuildsResponseData>());
        case 4:
            return Social::GetFriends(FriendState::Friends, Count<GetFriendsResponseData>());
        case 5:
            return User::GetPlayerPublicInfo(Count<GetPlayerPublicInfoResponseData>());
        case 6:
            return User::GetDefaultAvatars(Count<GetAvatarsResponseData>());
        default:
            return Social::JoinGuild("g", Count<ResponseData>());
    }
}

template <typename T>
void ReadAs(const Json& j) {
    T record{};
    record.FromJson(j);
    (void)record.Clone();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvel::engine::ScriptedWebView& page = fuzzsupport::ScriptedClient();
    if (size == 0)
        return 0;
    const int32_t id = RequestsManager::NextId();
    Ask(data[0]);
    fuzzsupport::Frame();  // the request is evaluated, as the page would see it
    const std::string rest(fuzzsupport::Text(data + 1, size - 1));
    try {
        RequestsManager::ReplyReceived("{\"id\":" + std::to_string(id) + "," + rest);
    } catch (const std::exception&) {
        // Text that is not JSON: refused at this boundary, as the message handler does.
    }
    // A request that got no usable reply stays open; keep the table small.
    if (RequestsManager::Find(id))
        RequestsManager::ReplyReceived("{\"id\":" + std::to_string(id) + "}");

    if (auto parsed = JsonUtility::Parse(rest)) {
        ReadAs<ResponseData>(*parsed);
        ReadAs<GetLeaderboardResponseData>(*parsed);
        ReadAs<GetAchievementsResponseData>(*parsed);
        ReadAs<GetGuildInfoResponseData>(*parsed);
        ReadAs<SearchForGuildsResponseData>(*parsed);
        ReadAs<GetFriendsResponseData>(*parsed);
        ReadAs<GetPlayerPublicInfoResponseData>(*parsed);
        ReadAs<GetAvatarsResponseData>(*parsed);
    }
    fuzzsupport::Frame();
    page.ClearEvaluated();
    return 0;
}
