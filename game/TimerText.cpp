// Single-float arithmetic, as the display has always done it, so the
// hundredths at the edges (7.05 -> "07:05") stay what players see.
#include "game/TimerText.h"

#include <cmath>

namespace defusal {

namespace {
std::string twoDigits(int n) {
    std::string digits = std::to_string(n);
    if (n <= 9)
        digits.insert(digits.begin(), '0');
    return digits;
}
}  // namespace

std::string timerText(float seconds) {
    int s = static_cast<int>(std::trunc(seconds));
    float scaled = seconds * 100.0f;
    int h = static_cast<int>(std::trunc(scaled)) % 100;
    return twoDigits(s) + ":" + twoDigits(h);
}

}  // namespace defusal
