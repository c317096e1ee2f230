// The value rules shared by both command lines of the game (the window and
// `--headless`), so that a value one of them refuses the other refuses too.
#pragma once

#include <cstdint>
#include <string>

namespace defusal::options {

/// Each check returns "" when the value is good (and stores it in `out`),
/// otherwise the message to show, naming the option and the bad value.
std::string checkSeed(const std::string& text, uint32_t& out);
std::string checkNickname(const std::string& text);
std::string checkDataDirName(const std::string& text);
/// A whole decimal number from `min` to `max` (no sign, no spaces).
std::string checkWholeNumber(const std::string& option, const std::string& text, long min, long max,
                             long& out);

/// The data folder can be created and written: folders are made as needed
/// and a probe file is written and removed. "" when usable.
std::string checkDataDirUsable(const std::string& dir);

}  // namespace defusal::options
