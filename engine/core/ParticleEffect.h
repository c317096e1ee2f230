// A particle effect (an explosion, sparks) that plays for its duration.
#pragma once

#include <string>

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/Math.h"

namespace quorvel::engine {

class ParticleEffect : public Component {
public:
    /// The look of the effect, for the back end ("explosion", "sparks").
    std::string effect = "explosion";
    float duration = 2;
    Color color{1, 0.6f, 0.1f, 1};

    void Play();
    void Stop();
    bool isPlaying() const;
    /// Seconds since the last Play (for drawing).
    float elapsed() const;
    int playCount() const { return m_PlayCount; }

private:
    bool m_Playing = false;
    float m_StartedAt = 0;
    int m_PlayCount = 0;
};

}  // namespace quorvel::engine
