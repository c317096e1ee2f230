// A text label: on screen (laid out on the canvas) or in the world (placed
// by its Transform, like the bomb's timer). Shown or hidden for drawing only.
#pragma once

#include <string>

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/Math.h"
#include "quorvel/engine/core/Screen.h"

namespace quorvel::engine {

enum class TextAlign { Left, Center, Right };

class TextLabel : public Component {
public:
    std::string text;
    bool shown = true;
    /// World labels are drawn at their Transform in the 3D scene.
    bool worldSpace = false;
    /// Screen labels: where on the canvas.
    UiLayout layout;
    /// Canvas units for screen labels, world units for world labels.
    float fontSize = 32;
    Color color{1, 1, 1, 1};
    TextAlign align = TextAlign::Center;
    int order = 0;
};

}  // namespace quorvel::engine
