// Names of the shared versions (server/db/SharedVersions) behind the
// leaderboard copies that every service keeps in memory: one per board,
// counted up with each new best; one for every name and avatar; one for
// who is whose friend or guild mate.
#pragma once

#include <string>

namespace devserver::social {

inline constexpr const char* BOARD_VERSION_PREFIX = "board:";
inline std::string BoardVersionName(const std::string& gameId, const std::string& boardId) {
    return BOARD_VERSION_PREFIX + gameId + ":" + boardId;
}
inline constexpr const char* NAMES_VERSION = "names";
inline constexpr const char* CIRCLES_VERSION = "circles";

}  // namespace devserver::social
