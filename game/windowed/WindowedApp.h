// `defusal` without --headless: the game in a resizable 1280x720 window,
// drawn and played by the media back end, on the wall clock.
#pragma once

#include <optional>
#include <string>
#include <vector>

/// Runs the windowed game until the window is closed; the process exit code
/// (0 after play, 1 without a window, 2 on bad options).
int RunWindowed(int argc, char** argv);

namespace defusal {

struct WindowedOptions {
    /// The data folder; "" keeps the app's own.
    std::string dataDir;
    /// Stored before the start, so that the nickname scene is skipped.
    std::optional<std::string> nickname;
    /// Replaces the clock-derived seed of every game scene start.
    std::optional<unsigned> seed;
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    /// No service client: the game keeps its local high score only.
    bool offline = false;
    bool help = false;

    /// Reads the arguments after the program name; false with `error` set on a bad one.
    static bool parse(const std::vector<std::string>& args, WindowedOptions& out, std::string& error);
    static std::string usage(const std::string& program);
};

}  // namespace defusal
