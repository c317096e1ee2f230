// The id is hex, so cutting it by bytes never splits a character.
#include "game/DeviceIdText.h"

namespace defusal {

std::string deviceIdText(const std::string& id) {
    if (id.size() <= SHOWN_ID_CHARS)
        return "device " + id;
    return "device " + id.substr(0, SHOWN_ID_CHARS) + "\xE2\x80\xA6";
}

}  // namespace defusal
