// The two small files the client reads at run time (the service template's
// settings and the page's error page). The library carries a copy of each,
// so a game built and installed anywhere runs without a resources folder or
// a variable; a file of the same name in the resources folder wins, so a
// game can dress its own error page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

class ClientResources {
public:
    /// The resource's text ("quorvel/error_page.html"): the resources
    /// folder's file when there is one, else the built-in copy; none for
    /// names the client does not carry and the folder does not hold.
    static std::optional<std::string> Read(std::string_view name);
    /// The built-in copy alone; none for names the library does not carry.
    static std::optional<std::string_view> BuiltIn(std::string_view name);
};

}  // namespace quorvel
