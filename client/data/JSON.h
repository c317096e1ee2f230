// One-line parse of a JSON text into the document model, for game code that
// walks a dictionary by hand.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvel {

class JSON {
public:
    /// The root node of `text`. A text that is not JSON gives the parser's
    /// discarded value (is_discarded() true) instead of throwing into game code.
    static nlohmann::json Parse(std::string_view text);
};

}  // namespace quorvel
