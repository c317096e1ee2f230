// The document-model parse, unchanged.
#include "quorvel/client/data/JSON.h"

namespace quorvel {

nlohmann::json JSON::Parse(std::string_view text) { return nlohmann::json::parse(text, nullptr, false); }

}  // namespace quorvel
