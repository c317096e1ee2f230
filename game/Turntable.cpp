// The angle comes from game time itself, not from summed frame steps, so
// the same moment always shows the same pose (reference pictures rely on it).
#include "game/Turntable.h"

#include <cmath>

#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/core/Transform.h"

namespace defusal {

void Turntable::Update() {
    float yaw = std::fmod(degreesPerSecond * quorvel::engine::Time::time(), 360.0f);
    transform().SetLocalEulerAngles({tilt, yaw, 0});
}

}  // namespace defusal
