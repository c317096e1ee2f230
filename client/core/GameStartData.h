// What the page address tells the page about the game: its identity, the
// device and the protocol version, as compact JSON in field order.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

struct GameStartData {
    std::string game_id;
    std::string public_key;
    int32_t platform = -1;
    std::string device_id;
    int32_t version = 0;
    int32_t game_login = 0;
    int32_t editor = 0;

    GameStartData() = default;
    GameStartData(std::string gameId, std::string publicKey, int32_t platform, std::string deviceId,
                  int32_t version, int32_t gameLogin);

    /// {"game_id":..,"public_key":..,"platform":..,"device_id":..,"version":..,"game_login":..,"editor":..}
    std::string ToJsonText() const;
    /// "/#/plugin/?data=" + the JSON text percent-encoded as a URI data string.
    std::string AdditionalPath() const;
};

}  // namespace quorvel
