// The command-line options of `defusal` in a window, their checks (the same
// value rules as `--headless`) and the usage text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace defusal {

struct WindowedOptions {
    /// The data folder; "" keeps the app's own.
    std::string dataDir;
    /// Stored before the start, so that the nickname scene is skipped.
    std::optional<std::string> nickname;
    /// Replaces the clock-derived seed of every game scene start.
    std::optional<uint32_t> seed;
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    /// No service client: the game keeps its local high score only.
    bool offline = false;
    bool help = false;

    /// Largest window side accepted, in pixels.
    static constexpr long MAX_SIDE = 16384;

    /// Reads the arguments after the program name; false with `error` set on a bad one.
    static bool parse(const std::vector<std::string>& args, WindowedOptions& out,
                      std::string& error);
    static std::string usage(const std::string& program);
};

}  // namespace defusal
