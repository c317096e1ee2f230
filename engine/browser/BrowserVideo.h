// Video in the browser: each playing VideoPlayer's clip is played by the
// page's own video element from the files served beside the build
// (<clip>.mp4, else <clip>.webm), and its picture is copied into a texture
// for the renderer. Where the clip cannot play (the browser decodes neither
// file, refuses to start it, or it shows nothing within its first two seconds)
// the given still stands in for the rest of the clip.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "quorvel/engine/core/VideoPlayer.h"
#include "quorvel/engine/media/Texture.h"

namespace quorvel::engine::browser {

class BrowserVideo {
public:
    /// Longest wait for the first picture before the still is shown.
    static constexpr float FIRST_PICTURE_WAIT = 2.0f;

    BrowserVideo() = default;
    ~BrowserVideo();
    BrowserVideo(const BrowserVideo&) = delete;
    BrowserVideo& operator=(const BrowserVideo&) = delete;

    /// The picture of `v` now: the clip's, `still` where it cannot play,
    /// null (black) while its first picture is on the way.
    const media::Texture* Frame(const VideoPlayer& v, const media::Texture* still);
    /// Stops the clips of players that are gone or no longer playing.
    void Prune();

private:
    struct Clip {
        std::weak_ptr<void> life;
        std::string name;
        int handle = 0;
        media::Texture texture;
        bool shown = false;   // a picture of the clip has been drawn
        bool failed = false;  // the still stands in from now on
    };
    std::unordered_map<const VideoPlayer*, std::unique_ptr<Clip>> m_Clips;
};

}  // namespace quorvel::engine::browser
