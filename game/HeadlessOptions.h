// The command-line options of `defusal --headless`, their parsing and the
// usage text that explains them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace defusal {

enum class BotKind { None, Perfect, Random };

struct HeadlessOptions {
    /// Replaces the clock-derived seed of every game scene start.
    std::optional<uint32_t> seed;
    /// Frames per second of the simulation.
    double fps = 60;
    /// Game time to run; none: until the first game has ended.
    std::optional<double> seconds;
    BotKind bot = BotKind::None;
    /// Taps at these game times instead of the bot's (sorted).
    std::optional<std::vector<double>> taps;
    /// The data folder; "" keeps the app's own.
    std::string dataDir;
    /// Stored before the start, so that the nickname scene is skipped.
    std::optional<std::string> nickname;
    /// Starts the Quorvel client with the real web view and HTTP against the
    /// configured service; the clock is then the wall clock and frames are
    /// paced at the frame rate.
    bool online = false;
    bool help = false;

    /// Reads the arguments after the program name ("--headless" is allowed
    /// and ignored). False with a message in `error` on a bad option.
    static bool parse(const std::vector<std::string>& args, HeadlessOptions& out,
                      std::string& error);
    /// What every option does.
    static std::string usage(const std::string& program);
};

}  // namespace defusal
