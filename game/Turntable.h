// Turns its object slowly about the vertical axis, as a display stand does
// (the bomb behind the title).
#pragma once

#include "quorvel/engine/core/Component.h"

namespace defusal {

class Turntable : public quorvel::engine::Component {
public:
    /// Degrees per second of game time.
    float degreesPerSecond = 12;
    /// Fixed tilt of the stand about x, in degrees.
    float tilt = 0;

    void Update() override;
};

}  // namespace defusal
