// Origins and relative base addresses, just enough for the web view.
#include "quorvel/engine/web/WebAddress.h"

#include <algorithm>
#include <cctype>

namespace quorvel::engine {

namespace {
// Takes addresses apart by plain text search, without decoding anything. SchemeEnd decides what
// counts as absolute, and both IsAbsolute and OriginOf rest on it. Resolve uses OriginOf to make
// sure the reference has a usable origin before it joins the reference's front part to the base.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Returns the index of the colon that ends the scheme, or npos. "https:" gives 5; "/a:b" and
// "a/b:c" give npos, since a scheme starts with a letter and cannot contain a slash.
size_t SchemeEnd(const std::string& url) {
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0])))
        return std::string::npos;
    for (size_t i = 1; i < url.size(); ++i) {
        char c = url[i];
        if (c == ':')
            return i;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            break;
    }
    return std::string::npos;
}
}  // namespace

bool WebAddress::IsAbsolute(const std::string& url) {
    return SchemeEnd(url) != std::string::npos;
}

std::string WebAddress::OriginOf(const std::string& url) {
    size_t colon = SchemeEnd(url);
    if (colon == std::string::npos)
        return "";
    std::string scheme = Lower(url.substr(0, colon));
    if (scheme == "file")
        return "file://";
    if (url.compare(colon, 3, "://") != 0)
        return "";
    size_t hostStart = colon + 3;
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::string authority = url.substr(
        hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    // Drops user information up to the last '@', so that it never becomes part of the origin.
    if (size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    authority = Lower(authority);
    if (authority.empty())
        return "";
    size_t portColon = authority.rfind(':');
    // A ']' after the last colon means that the colon belongs to an IPv6 literal such as "[::1]"
    // and does not introduce a port.
    if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
        std::string port = authority.substr(portColon + 1);
        if (port.empty() || (scheme == "http" && port == "80") ||
            (scheme == "https" && port == "443"))
            authority.erase(portColon);
    }
    return scheme + "://" + authority;
}

std::string WebAddress::Resolve(const std::string& base, const std::string& reference) {
    if (IsAbsolute(base))
        return base;
    std::string ref = reference.substr(0, reference.find_first_of("?#"));
    std::string origin = OriginOf(ref);
    if (origin.empty())
        return base;
    // The search starts behind "://" so that the scheme's own slashes are not taken for the path.
    size_t pathStart = ref.find('/', ref.find("://") + 3);
    std::string path = pathStart == std::string::npos ? "/" : ref.substr(pathStart);
    if (!base.empty() && base[0] == '/')
        return ref.substr(0, pathStart == std::string::npos ? ref.size() : pathStart) + base;
    // Keeps the path through its last slash: for the path "/a/b.html" dir is "/a/", so the base
    // "c.js" ends up as "/a/c.js" on the same host.
    std::string dir = path.substr(0, path.rfind('/') + 1);
    return ref.substr(0, pathStart == std::string::npos ? ref.size() : pathStart) + dir + base;
}

std::string WebAddress::WithoutFragment(const std::string& url) {
    return url.substr(0, url.find('#'));
}

std::string WebAddress::WithoutQuery(const std::string& url) {
    return url.substr(0, url.find_first_of("?#"));
}

}  // namespace quorvel::engine
