// The page's own settings of one game, read from the "page" member of the
// game's entry in the games file; every member has a default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/GameRegistry.h"

namespace devserver::social {

// A picture of the game's own, next to the service's default avatars
// (served as /img/avatars/<id>.svg, ids above the defaults).
struct GameAvatar {
    int id = 0;
    std::string name;
};

struct PageSettings {
    // Shortest time between two counted score reports of one player to one
    // leaderboard; closer ones are refused with "reports too often".
    int64_t reportIntervalMs = 1000;
    // Public chat channels the page offers.
    std::vector<std::string> channels{"general"};
    // Rows of a leaderboard's top list.
    int topRows = 50;
    // The game's own avatars ("avatars": [{"id": 101, "name": "Fuse"}]).
    std::vector<GameAvatar> avatars;

    // Lowest and highest id a game avatar may take.
    static constexpr int FIRST_GAME_AVATAR = 100;
    static constexpr int LAST_GAME_AVATAR = 999;

    bool HasAvatar(int id) const;

    static PageSettings Of(const Game& game);
};

}  // namespace devserver::social
