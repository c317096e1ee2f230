// Folding paths into route labels.
#include "server/ops/RouteLabel.h"

#include <cctype>
#include <string_view>

namespace devserver::ops {
namespace {

struct Rule {
    std::string_view prefix;
    std::string_view label;
};

// Routes whose path carries a name or an id (see the route groups).
constexpr Rule RULES[] = {
    {"/css/", "/static"},
    {"/js/", "/static"},
    {"/img/", "/static"},
    {"/dictionaries/", "/dictionaries/:game/:file"},
    {"/entities/", "/entities/:game/:file"},
    {"/page/players/", "/page/players/:id"},
};

bool AllDigits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

}  // namespace

std::string RouteLabels::Of(const std::string& full, int status) {
    const std::string path = full.substr(0, full.find('?'));
    // The table is tried before the status, so a missing file under /js/ still counts as /static,
    // not as unmatched. A path shorter than a prefix simply fails the comparison.
    for (const Rule& rule : RULES)
        if (path.compare(0, rule.prefix.size(), rule.prefix) == 0)
            return std::string(rule.label);
    if (path.rfind("/page/leaderboards/", 0) == 0 && path != "/page/leaderboards/report")
        return "/page/leaderboards/:id";
    // This must come before the set is touched: otherwise requests for made-up paths would use up
    // the MAX_LABELS places.
    if (status == 404)
        return "unmatched";
    std::string label;
    size_t at = 0;
    // Rebuilds the path one segment at a time: "/a/42/b" becomes "/a/:id/b". An empty segment is
    // kept, so "/a/" stays "/a/".
    while (at < path.size()) {
        size_t next = path.find('/', at + 1);
        if (next == std::string::npos)
            next = path.size();
        std::string_view segment(path.data() + at + 1, next - at - 1);
        label += "/";
        label += AllDigits(segment) ? std::string_view(":id") : segment;
        at = next;
    }
    if (label.empty())
        label = "/";
    {
        std::shared_lock seen(m_mutex);
        if (m_seen.count(label))
            return label;
    }
    std::lock_guard lock(m_mutex);
    // Looked up again, as another thread may have inserted the label between the two locks. Once
    // the set is full, only labels already in it keep their names.
    if (m_seen.count(label))
        return label;
    if (m_seen.size() >= MAX_LABELS)
        return "other";
    m_seen.insert(label);
    return label;
}

}  // namespace devserver::ops
