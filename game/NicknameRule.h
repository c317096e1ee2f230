// What a nickname must be, one rule for the nickname scene, the bot and
// both command lines.
#pragma once

#include <string>

namespace defusal {

/// Fewest characters (UTF-16 units, as the input field counts them).
inline constexpr int MIN_NICK_LENGTH = 3;

bool acceptableNickname(const std::string& name);

}  // namespace defusal
