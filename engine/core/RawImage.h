// A UI image showing a texture by name.
#pragma once

#include <string>

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/Screen.h"

namespace quorvel::engine {

class RawImage : public Component {
public:
    std::string texture;
    UiLayout layout;
    bool shown = true;
    int order = 0;
    Color color{1, 1, 1, 1};
};

}  // namespace quorvel::engine
