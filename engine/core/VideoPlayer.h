// A video clip played into a screen image. Headless it "plays" for the
// clip's length; the media back end decodes the real clip.
#pragma once

#include <string>

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/Screen.h"

namespace quorvel::engine {

class VideoPlayer : public Component {
public:
    std::string clip;
    /// Seconds the clip lasts.
    float clipLength = 3;
    bool playOnAwake = true;
    /// False when the clip cannot be played (missing or broken): Play then does nothing.
    bool playable = true;
    UiLayout layout = UiLayout::FullScreen();

    void Start() override;
    void Play();
    void Stop();
    bool isPlaying() const;
    float elapsed() const;

private:
    bool m_Playing = false;
    float m_StartedAt = 0;
};

}  // namespace quorvel::engine
