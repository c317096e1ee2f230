// Parsing JSON text without exceptions leaving the call.
#include "quorvel/client/core/JsonUtility.h"

namespace quorvel {

std::optional<Json> JsonUtility::Parse(std::string_view text) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

}  // namespace quorvel
