// The runtime-permission service: request one permission by name; the
// answer (a result code) comes on a later frame. The desktop answers from
// the "permission_result" setting: 0 granted (default), -2 denied, -4
// denied and never ask again.
#pragma once

#include <functional>
#include <string>

namespace quorvel::engine {

class Permissions {
public:
    static constexpr int GRANTED = 0;
    static constexpr int DENIED = -2;
    static constexpr int DENIED_AND_NEVER_AGAIN = -4;

    using Callback = std::function<void(const std::string& permission, int result)>;
    static void Request(const std::string& permission, Callback callback);
};

}  // namespace quorvel::engine
