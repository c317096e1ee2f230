// The window build's platform: an SDL window with a GL context, and each
// frame the drawing, sound and video of the engine's component state (the
// Loop's presenter). SDL events become engine input; the window size is the
// engine's screen size. One per process.
//
//   auto* media = engine::media::MediaBackend::Open({});
//   while (media && media->PumpEvents()) engine::Loop::Frame(dt);
#pragma once

#include <memory>
#include <string>

#include "quorvel/engine/core/Math.h"
#include "quorvel/engine/core/TextLabel.h"
#include "quorvel/engine/media/AudioMixer.h"
#include "quorvel/engine/media/Image.h"

namespace quorvel::engine::media {

struct MediaOptions {
    std::string title = "Defusal";
    int width = 1280;
    int height = 720;
    bool resizable = true;
    /// Wait for the display's refresh on every frame.
    bool vsync = true;
    /// Open the audio device (a failure means silence).
    bool audio = true;
    /// Keep the window off the screen (tests, benchmarks).
    bool hidden = false;
    /// Fill the screen (at the desktop's resolution).
    bool fullscreen = false;
};

class MediaBackend {
public:
    /// Opens the window, the GL context and the audio, and installs the
    /// Loop's presenter. Null (with the reason logged) when no window or
    /// GL 3.3 / GLES 3 context can be had.
    static MediaBackend* Open(const MediaOptions& options);
    /// The open back end; null when none.
    static MediaBackend* Get();
    /// Removes the presenter and closes the window.
    static void Close();

    /// Turns pending SDL events into engine input; false once the player
    /// closed the window.
    bool PumpEvents();
    bool quitRequested() const;

    /// Draws the current state and shows it (the presenter).
    void Present();
    /// Draws the current state and reads it back, without showing it.
    Image Screenshot();

    AudioMixer& audio();
    /// Whether buffer swaps were asked to wait for the display. Some drivers
    /// accept that and do not wait, so a loop paces itself as well
    /// (engine::FramePacer at refreshRate()).
    bool vsyncActive() const;
    /// The display's refresh rate in frames per second (60 when it does not say).
    double refreshRate() const;
    /// Where a screen label's text is drawn on the screen, in pixels.
    Rect LabelTextRect(const TextLabel& label);
    /// The GL renderer's name ("llvmpipe ...").
    std::string rendererName() const;
    /// CPU seconds of the last Present (drawing and upload, not the swap).
    double lastDrawSeconds() const;

    struct Impl;
    ~MediaBackend();

private:
    explicit MediaBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_Impl;
};

}  // namespace quorvel::engine::media
