// The phase restarts at 0 just under 2 pi, so every pulse has the same 63 steps.
#include "game/ZoomText.h"

#include <cmath>

#include "quorvel/engine/core/Transform.h"

namespace defusal {

void ZoomText::FixedUpdate() {
    if (!activeZoom)
        return;
    float s = 1 + 0.25f * std::sin(alpha);
    quorvel::engine::Vector3& scale = transform().localScale;
    scale.x = s;
    scale.y = s;
    alpha += 0.1f;
    if (alpha > 6.283f)
        alpha = 0;
}

}  // namespace defusal
