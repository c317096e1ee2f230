// Switches the interactivity of every control under its object.
#pragma once

#include "quorvel/engine/core/Component.h"

namespace quorvel::engine {

class ControlGroup : public Component {
public:
    bool interactable = true;

    /// False when this object or one above it carries a non-interactable group.
    static bool AllowsInteraction(const GameObject& obj);
};

}  // namespace quorvel::engine
