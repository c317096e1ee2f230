// The request record's header helpers, shared by every HTTP back end.
#include <algorithm>
#include <cctype>

#include "quorvel/engine/net/HttpClient.h"

namespace quorvel::engine {

namespace {
// Finds request headers by walking the list from the front and comparing names without case, so
// "content-type" matches "Content-Type".
bool SameName(std::string_view a, std::string_view b) {
    // The size test must come first, since std::equal reads b for the full length of a.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

void HttpRequest::SetHeader(std::string_view name, std::string_view value) {
    for (auto& [n, v] : headers) {
        if (SameName(n, name)) {
            // The header keeps its place and its first spelling; only the value changes.
            v = std::string(value);
            return;
        }
    }
    headers.emplace_back(std::string(name), std::string(value));
}

std::optional<std::string> HttpRequest::Header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (SameName(n, name)) return v;
    }
    return std::nullopt;
}

}  // namespace quorvel::engine
