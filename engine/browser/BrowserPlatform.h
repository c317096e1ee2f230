// The browser platform of the engine: the game's canvas with a WebGL 2
// context sized to the device pixel ratio, touch and mouse as taps, page
// visibility as pause and resume, Web Audio, the data folder kept in
// IndexedDB, and frames run by the browser's animation frames. The same
// renderer as the window build draws the component state (the Loop's
// presenter). One per page.
//
//   if (engine::browser::BrowserPlatform::Open()) engine::browser::BrowserPlatform::Run(nullptr);
#pragma once

#include <functional>
#include <string>

namespace quorvel::engine::browser {

class BrowserPlatform {
public:
    /// The data folder that IndexedDB keeps (mounted by the page's loader).
    static constexpr const char* DATA_DIR = "/data";
    /// Where the build's packaged resources lie in the page's file system.
    static constexpr const char* RESOURCES_DIR = "/resources";

    /// Points the data folder and resources at the page's file system, makes
    /// every commit reach IndexedDB, creates the GL context on the canvas and
    /// installs the presenter, the input handlers and the web view factory.
    /// False (logged) when the browser has no WebGL 2.
    static bool Open();
    /// Runs one engine frame per animation frame from now on; `beforeFrame`
    /// (may be empty) runs first with the frame's time. Returns at once: the
    /// browser owns the loop.
    static void Run(std::function<void(float)> beforeFrame);
    /// The value of a query parameter of the page's address ("" when absent).
    static std::string QueryParameter(const std::string& name);
    /// The page's origin ("http://127.0.0.1:8080").
    static std::string Origin();
    /// Milliseconds of CPU the last frame took (update and draw).
    static double lastFrameMilliseconds();
};

}  // namespace quorvel::engine::browser
