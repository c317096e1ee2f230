// The look of the bomb, built under a root object: base plate, taped sticks,
// the timer with its display, and a terminal strip with one coloured stub per
// cable. The game's bomb and the title's turning bomb share it.
#pragma once

#include <array>

#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/TextLabel.h"

namespace defusal {

struct BombModel {
    /// Per cable: the stub from the terminal strip up to the cable, whose
    /// children (the clip round the cable) take its colour too.
    std::array<quorvel::engine::GameObject*, 6> stubs{};
    /// The timer display's text, facing the game camera.
    quorvel::engine::TextLabel* timerText = nullptr;
};

/// Builds the bomb under `root`, whose origin is the bomb's centre on the
/// plate, with the cables `cableHeight` above it and spaced `cableStep` apart
/// along x around the centre.
BombModel buildBombModel(quorvel::engine::GameObject* root, float cableHeight, float cableStep);

}  // namespace defusal
