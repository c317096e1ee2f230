// Achievement progress per player: the game's achievements from the games
// file with each player's progress, completion and the points they earn.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "server/GameRegistry.h"
#include "server/db/Database.h"

namespace devserver::social {

// How a report moves an achievement (the game's AchievementType).
enum class AchievementKind { Progress = 0, Incremental = 1, OneTime = 2 };

// One achievement of a game as the page numbers it.
struct AchievementDef {
    // The number the game reports with: the entry's "ach_id" when it is a
    // whole number, otherwise its position in the games file from 1.
    int id = 0;
    const Achievement* entry = nullptr;
    AchievementKind kind = AchievementKind::OneTime;
    bool published = true;
    std::string iconUrl;
    int order = 0;
};

class Achievements {
public:
    // `clock`: seconds since 1970, how old a report key is (default: the system's).
    explicit Achievements(Database& db, std::function<int64_t()> clock = nullptr)
        : m_db(db), m_clock(std::move(clock)) {}

    static std::vector<AchievementDef> Definitions(const Game& game);

    // AchievementsData of the player: every published achievement with its
    // progress, and "scores", the points of the completed ones.
    nlohmann::json List(const Game& game, int64_t playerId);

    struct Outcome {
        nlohmann::json answer;                 // {"scores": progress, "is_completed": bool}
        std::optional<nlohmann::json> completed;  // the ach_completed record, when this report completed it
        int64_t pointsBefore = 0;
        int64_t pointsAfter = 0;
    };
    // Counts a report (absolute for Progress, added for Incremental, done
    // for OneTime). A repeat of `reportKey` changes nothing and answers as
    // the first. Throws PageError: unknown (12), unpublished (14), a
    // negative progress (13).
    Outcome Report(const Game& game, int64_t playerId, int achId, int64_t progress, const std::string& reportKey);

private:
    int64_t Points(Connection& c, const Game& game, int64_t playerId);
    Database& m_db;
    std::function<int64_t()> m_clock;
};

}  // namespace devserver::social
