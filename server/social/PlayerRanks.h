// The player's rank title, earned with achievement points; the page tells
// the game when it changes.
#pragma once

#include <cstdint>
#include <string>

namespace devserver::social {

struct PlayerRank {
    int index = 0;
    std::string name;

    // The rank that `points` reach.
    static PlayerRank ForPoints(int64_t points);
};

}  // namespace devserver::social
