// A mesh drawn with a material at its object's Transform.
#pragma once

#include <string>

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/Math.h"

namespace quorvel::engine {

/// The look of a surface.
struct Material {
    std::string name;
    Color color{1, 1, 1, 1};
    float shininess = 0.3f;
    /// Light of its own (0 none, 1 full colour).
    float emission = 0;
};

class MeshRenderer : public Component {
public:
    /// A built-in mesh: "box", "cylinder", "sphere", or a model name the back end knows.
    std::string mesh = "box";
    Material material;
    bool shown = true;
};

}  // namespace quorvel::engine
