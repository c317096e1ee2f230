// Small device helpers of the client.
#pragma once

#include <optional>
#include <string>

namespace quorvel {

class Utils {
public:
    /// The engine's app-specific device id; none when the platform reports "n/a".
    static std::optional<std::string> GetUniqId();
};

}  // namespace quorvel
