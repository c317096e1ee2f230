// The folder that `--screenshots DIR` writes into: made when missing, so a
// fresh path works the first time.
#pragma once

#include <string>

namespace examples {

/// Creates `dir` and its parents as needed; "" when it is a folder now,
/// otherwise the message to show.
std::string PrepareScreenshotFolder(const std::string& dir);

}  // namespace examples
