// Standard Base64, as the DevTools protocol carries binary data (screencast
// frames in, fulfilled document bodies out).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::engine {

class Base64 {
public:
    static std::string Encode(std::string_view bytes);
    /// Accepts text with or without padding; false on a stray character.
    static bool Decode(std::string_view text, std::vector<std::uint8_t>& out);
};

}  // namespace quorvel::engine
