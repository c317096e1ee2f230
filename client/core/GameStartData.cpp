// The JSON and the address path of the page's start data.
#include "quorvel/client/core/GameStartData.h"

#include "quorvel/client/core/JsonUtility.h"
#include "quorvel/client/core/TextForms.h"

namespace quorvel {

// Holds the start values and turns them into an address path: AdditionalPath calls ToJsonText and
// percent-encodes its result. The constructor leaves editor at its default, yet the JSON carries
// it.
GameStartData::GameStartData(std::string gameId, std::string publicKey, int32_t platform, std::string deviceId,
                             int32_t version, int32_t gameLogin)
    : game_id(std::move(gameId)),
      public_key(std::move(publicKey)),
      platform(platform),
      device_id(std::move(deviceId)),
      version(version),
      game_login(gameLogin) {}

std::string GameStartData::ToJsonText() const {
    OrderedJson j = OrderedJson::object();
    j["game_id"] = game_id;
    j["public_key"] = public_key;
    j["platform"] = platform;
    j["device_id"] = device_id;
    j["version"] = version;
    j["game_login"] = game_login;
    j["editor"] = editor;
    // Compact output; invalid UTF-8 becomes U+FFFD, where the default handler would throw.
    return j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string GameStartData::AdditionalPath() const {
    // The data follows "#", so it belongs to the fragment, which browsers don't send in the HTTP
    // request.
    return "/#/plugin/?data=" + TextForms::PercentEncode(ToJsonText());
}

}  // namespace quorvel
