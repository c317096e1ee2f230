// The number rules, in the precision the game keeps them (single floats,
// 32-bit integers), so that the edge values match what players see.
#include "game/Scoring.h"

#include <algorithm>
#include <cmath>

namespace defusal::scoring {

int precisionPoints(float d) {
    float left = std::max(100.0f - std::fabs(d), 0.0f);
    return 5 * static_cast<int>(std::trunc(left));
}

int timeBonusPoints(float secondsLeft) {
    return 10 * static_cast<int>(std::trunc(secondsLeft));
}

int score(int totalCables, int precisionBonus, int timeBonus) {
    return 1000 * totalCables + precisionBonus + timeBonus;
}

float narrowedSpace(float width) {
    if (width > 10.0f)
        return width - 2.0f;
    if (width > 6.0f)
        return width - 1.0f;
    if (width > 3.0f)
        return width - 0.1f;
    if (width > 2.0f)
        return width - 0.05f;
    return 2.0f;
}

}  // namespace defusal::scoring
