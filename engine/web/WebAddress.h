// Small address rules of the web view: an address's origin (to know which
// pages may send messages), a base address resolved against the current page,
// and the address a request for a document carries.
#pragma once

#include <string>

namespace quorvel::engine {

class WebAddress {
public:
    /// "scheme://host[:port]" in lower case, without a default port; "" when
    /// the text is not an absolute address with a host (file addresses give "file://").
    static std::string OriginOf(const std::string& url);
    /// Whether the text is an absolute address (has a scheme).
    static bool IsAbsolute(const std::string& url);
    /// `base` when absolute, otherwise resolved against `reference` (its
    /// query and fragment dropped), as a link on that page would be.
    static std::string Resolve(const std::string& base, const std::string& reference);
    /// The address without its "#fragment".
    static std::string WithoutFragment(const std::string& url);
    /// The address without its "?query" and "#fragment", for logs: a query
    /// may carry keys and tokens.
    static std::string WithoutQuery(const std::string& url);
};

}  // namespace quorvel::engine
