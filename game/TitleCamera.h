// The title scene: plays the intro video and, once it has been seen playing
// and has ended, loads the game scene.
#pragma once

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/VideoPlayer.h"

namespace defusal {

class TitleCamera : public quorvel::engine::Component {
public:
    quorvel::engine::VideoPlayer* player = nullptr;

    /// Loads "SampleScene".
    void startGame();
    void FixedUpdate() override;

private:
    bool started = false;
};

}  // namespace defusal
