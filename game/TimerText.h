// What the bomb's timer display shows for the seconds left.
#pragma once

#include <string>

namespace defusal {

/// Seconds and hundredths, each at least two digits: 9.5 -> "09:50".
std::string timerText(float seconds);

}  // namespace defusal
