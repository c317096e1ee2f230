// A perspective camera; the main one is what the screen shows.
#pragma once

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/Math.h"

namespace quorvel::engine {

class Camera : public Component {
public:
    /// Vertical field of view in degrees.
    float fieldOfView = 60;
    float nearClip = 0.3f;
    float farClip = 1000;
    Color background{0.05f, 0.05f, 0.08f, 1};
    bool isMain = true;

    /// The vertical angle (degrees) to draw with on a screen of this aspect
    /// (width over height). A screen narrower than the reference canvas (a
    /// phone held upright) keeps the reference's horizontal angle, so the
    /// view opens upwards and downwards instead of closing in from the sides;
    /// wider screens use `fieldOfView` as it is.
    float VerticalAngleFor(float aspect) const;

    /// The object of the first live, active main camera; null when none.
    static GameObject* Main();
};

}  // namespace quorvel::engine
