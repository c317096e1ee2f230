// A page message: the URL that the page navigates to (quorvel://action?args)
// taken apart into scheme, action and argument text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

struct PageMessage {
    /// The text before the first "://"; "quorvel" when there is none.
    std::string scheme;
    /// The path after the scheme up to the first "?", trailing "/" removed, escapes decoded.
    std::string action;
    /// The text after that "?" up to a further "?", percent-decoded once; none without a "?".
    std::optional<std::string> arguments;

    static PageMessage Parse(std::string_view url);
};

}  // namespace quorvel
