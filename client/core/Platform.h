// The store platform a game is built for. The numbers travel to the backend
// and pick the store adapter; 0 means "not chosen" and start-up turns it into
// AndroidGooglePlay.
#pragma once

#include <cstdint>

namespace quorvel {

enum class Platform : int32_t {
    Vkontakte = 3,
    Facebook = 4,
    Odnoklassniki = 5,
    FbInstant = 6,
    IosAppStore = 7,
    AndroidGooglePlay = 8,
    ZentrovaPCBrowser = 9,
    ZentrovaSPBrowser = 10,
    ZentrovaAndroid = 11,
    ZentrovaClientGames = 12,
};

}  // namespace quorvel
