// A defensive look at a Base64 image text from the page, before it becomes
// the close button's picture.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

class Base64Image {
public:
    /// The decoded bytes; none when the text is not strict Base64.
    static std::optional<std::string> Decode(std::string_view text);
    /// Strict Base64 (an optional "data:image/...;base64," prefix allowed)
    /// of a PNG, JPEG, GIF or WebP file of at most 1 MiB.
    static bool LooksValid(std::string_view text);
};

}  // namespace quorvel
