// The route of a request as metrics and the access log name it: the path
// without its query, with ids and file names folded into placeholders, so
// that the set of labels stays small whatever paths clients send.
#pragma once

#include <set>
#include <shared_mutex>
#include <string>

namespace devserver::ops {

class RouteLabels {
public:
    // Distinct labels kept; paths beyond them are counted as "other".
    static constexpr size_t MAX_LABELS = 100;

    // "/page/players/:id" for "/page/players/42"; "unmatched" for a path
    // that no route answered (status 404 and no known placeholder rule).
    std::string Of(const std::string& path, int status);

private:
    // Nearly every label is one seen before: those only read the set.
    std::shared_mutex m_mutex;
    std::set<std::string> m_seen;
};

}  // namespace devserver::ops
