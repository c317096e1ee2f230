// A rectangle of the canvas held by a scene node, so that the controls of
// its children can be placed by their Transforms: the node's position is
// its top-left corner in canvas units (x right, y up, as Transforms go).
#pragma once

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/Math.h"

namespace examples {

class UiArea : public quorvel::engine::Component {
public:
    quorvel::engine::Vector2 size{400, 300};
};

}  // namespace examples
