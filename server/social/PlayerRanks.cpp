// Rank titles by achievement points.
#include "server/social/PlayerRanks.h"

#include <array>

namespace devserver::social {

PlayerRank PlayerRank::ForPoints(int64_t points) {
    struct Step {
        int64_t points;
        const char* name;
    };
    static constexpr std::array<Step, 5> steps{{
        {0, "Rookie"}, {10, "Cadet"}, {50, "Specialist"}, {150, "Expert"}, {400, "Master"}}};
    PlayerRank rank{0, steps[0].name};
    // The steps must stay in ascending order, because the last one reached wins: 60 points pass 0,
    // 10 and 50 and end at Specialist. Negative points keep Rookie.
    for (size_t i = 0; i < steps.size(); ++i)
        if (points >= steps[i].points) rank = PlayerRank{static_cast<int>(i), steps[i].name};
    return rank;
}

}  // namespace devserver::social
