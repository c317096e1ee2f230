// Page message URLs. Every further "://" is taken out of the text after the
// scheme, so argument text holding "?" or "://" must come percent-encoded;
// a browser that normalises the URL (%22 for a quote) gives the same result
// because the arguments are decoded once either way.
#include "client/core/PageMessage.h"

#include "client/core/TextForms.h"

namespace quorvel {

PageMessage PageMessage::Parse(std::string_view url) {
    PageMessage m;
    std::string rest;
    size_t sep = url.find("://");
    if (sep == std::string_view::npos) {
        m.scheme = "quorvel";
        rest = std::string(url);
    } else {
        m.scheme = std::string(url.substr(0, sep));
        rest = std::string(url.substr(sep + 3));
        for (size_t p; (p = rest.find("://")) != std::string::npos;) rest.erase(p, 3);
    }
    size_t q = rest.find('?');
    std::string path = rest.substr(0, q);
    while (!path.empty() && path.back() == '/') path.pop_back();
    m.action = TextForms::PercentDecode(path);
    if (q != std::string::npos) {
        std::string args = rest.substr(q + 1);
        size_t q2 = args.find('?');
        if (q2 != std::string::npos) args.resize(q2);
        m.arguments = TextForms::PercentDecode(args);
    }
    return m;
}

}  // namespace quorvel
