// The page's own settings of one game, read from the "page" member of the
// game's entry in the games file; every member has a default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/GameRegistry.h"

namespace devserver::social {

struct PageSettings {
    // Shortest time between two counted score reports of one player to one
    // leaderboard; closer ones are refused with "reports too often".
    int64_t reportIntervalMs = 1000;
    // Public chat channels the page offers.
    std::vector<std::string> channels{"general"};
    // Rows of a leaderboard's top list.
    int topRows = 50;

    static PageSettings Of(const Game& game);
};

}  // namespace devserver::social
