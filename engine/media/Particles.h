// The look of the particle effects. Each particle's path is a closed-form
// function of the time since the effect started, seeded by the effect's
// object and play count, so a frame at a given time always looks the same
// (screenshots repeat exactly) and nothing is simulated between frames.
//   "explosion": a flash, a fireball of fire puffs, dark smoke and embers;
//   "sparks": a short spray of bright streaks.
// Sizes and speeds scale with the effect object's world scale.
#pragma once

#include "quorvel/engine/core/ParticleEffect.h"
#include "quorvel/engine/media/WorldBatch.h"

namespace quorvel::engine::media {

class Particles {
public:
    /// Adds the particles of `fx` at world `origin`, facing the camera
    /// (`right`, `up`); `glowing` takes the light-adding ones, `smoky`
    /// (may be the same batch) the covering ones.
    static void Emit(const ParticleEffect& fx, const Vector3& origin, float scale, const Vector3& right,
                     const Vector3& up, WorldBatch& glowing, WorldBatch* smoky);
    /// How much the whole screen should flash now for this effect (0..1).
    static float Flash(const ParticleEffect& fx);
};

}  // namespace quorvel::engine::media
