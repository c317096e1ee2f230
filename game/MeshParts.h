// Building blocks of the scene builders: a named mesh object placed under a
// parent, and the camera's pose that world labels and props face.
#pragma once

#include <string>

#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Math.h"
#include "quorvel/engine/core/MeshRenderer.h"

namespace defusal {

/// The game camera's rest position and Euler angles (high behind the first
/// cable, tilted down onto the bomb).
inline const quorvel::engine::Vector3 GAME_CAMERA_POSITION{-26, 32, 0};
inline const quorvel::engine::Vector3 GAME_CAMERA_ANGLES{40, 90, 0};

/// A mesh object under `parent` (null: at the root) with its local pose.
quorvel::engine::GameObject* meshPart(const std::string& name, quorvel::engine::GameObject* parent,
                             const char* meshName, const quorvel::engine::Material& material,
                             quorvel::engine::Vector3 localPos, quorvel::engine::Vector3 localScale,
                             quorvel::engine::Vector3 localAngles = {});

}  // namespace defusal
