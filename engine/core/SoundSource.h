// A sound: a named clip with a length, played once or looped. The state is
// kept here so headless runs know what a player would hear; the media back
// end plays it.
#pragma once

#include <string>

#include "quorvel/engine/core/Component.h"

namespace quorvel::engine {

class SoundSource : public Component {
public:
    std::string clip;
    /// Seconds the clip lasts.
    float clipLength = 1;
    float volume = 1;
    bool loop = false;

    void Play();
    void Stop();
    /// Playing from Play until Stop, or until the clip's end when not looping.
    bool isPlaying() const;
    /// Counts up on every Play, so a back end can tell a restart from a continuation.
    int playCount() const { return m_PlayCount; }

private:
    bool m_Playing = false;
    float m_StartedAt = 0;
    int m_PlayCount = 0;
};

}  // namespace quorvel::engine
