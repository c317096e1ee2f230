// The nickname scene: the player types the name the game logs in under and
// the leaderboard shows; OK stores it (at least 3 characters), Cancel leaves
// everything as it was.
#pragma once

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/InputField.h"

namespace defusal {

class IDSelectionCamera : public quorvel::engine::Component {
public:
    quorvel::engine::InputField* nickInputField = nullptr;

    void doOKButton();
    void doCancelButton();
    void Start() override;
};

}  // namespace defusal
