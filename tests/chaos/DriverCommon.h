// What the chaos driver's parts share: the options, one JSON line written
// through at once (a kill must not take printed lines with it), and frames
// paced on the wall clock with a deadline.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace chaosdriver {

struct Options {
    std::string dataDir;
    std::string nickname = "ChaosDriver";
    std::string gameId;
    std::string publicKey;
    int items = 0;
    int achievement = 0;
    double linger = 0;
    /// Seconds between items.
    double pace = 0.05;
    /// With each item, also asks the page and the backend something and
    /// prints each reply's outcome ("reply" lines).
    bool probe = false;
};

/// Writes one line to stdout and flushes it.
void Emit(const nlohmann::json& line);

/// Starts the real client (Chromium web view, wall clock) for the game.
void StartClient(const Options& options);

/// Runs frames at 60 per second until `done` holds; false when `seconds` passed first.
bool FramesUntil(const std::function<bool()>& done, double seconds);
/// Runs frames for `seconds`.
void FramesFor(double seconds);

/// The whole text of a file in the data folder as a number, `fallback` when none.
int ReadCounter(const std::string& name, int fallback);
bool WriteCounter(const std::string& name, int value);

int RunSums(const Options& options);
int RunPayments(const Options& options);

}  // namespace chaosdriver
