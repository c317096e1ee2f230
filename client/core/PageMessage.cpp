// Page message URLs. Every further "://" is taken out of the text after the
// scheme, so argument text holding "?" or "://" must come percent-encoded;
// a browser that normalises the URL (%22 for a quote) gives the same result
// because the arguments are decoded once either way.
#include "quorvel/client/core/PageMessage.h"

#include "quorvel/client/core/TextForms.h"

namespace quorvel {

PageMessage PageMessage::Parse(std::string_view url) {
    PageMessage m;
    std::string_view rest = url;
    std::string joined;  // only when a further "://" has to be taken out
    size_t sep = url.find("://");
    if (sep == std::string_view::npos) {
        m.scheme = "quorvel";
    } else {
        m.scheme = std::string(url.substr(0, sep));
        rest = url.substr(sep + 3);
        if (rest.find("://") != std::string_view::npos) {
            joined = std::string(rest);
            for (size_t p; (p = joined.find("://")) != std::string::npos;) joined.erase(p, 3);
            rest = joined;
        }
    }
    size_t q = rest.find('?');
    std::string_view path = rest.substr(0, q);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    m.action = TextForms::PercentDecode(path);
    if (q != std::string_view::npos) {
        std::string_view args = rest.substr(q + 1);
        size_t q2 = args.find('?');
        if (q2 != std::string_view::npos) args = args.substr(0, q2);
        m.arguments = TextForms::PercentDecode(args);
    }
    return m;
}

}  // namespace quorvel
