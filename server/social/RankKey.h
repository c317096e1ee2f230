// The place of one player's best on a board: score (high first), then the
// time the score was set (earlier first), then player id, so that ties never
// share a rank and every instance of the service orders a board the same way.
#pragma once

#include <cstdint>
#include <tuple>

namespace devserver::social {

struct RankKey {
    int64_t score = 0;
    int64_t updatedAt = 0;  // milliseconds since the epoch
    int64_t playerId = 0;

    bool operator==(const RankKey&) const = default;
};

// True when `a` stands ahead of `b` on the board.
inline bool Ahead(const RankKey& a, const RankKey& b) {
    return std::tie(b.score, a.updatedAt, a.playerId) < std::tie(a.score, b.updatedAt, b.playerId);
}

}  // namespace devserver::social
