// What a driver (the headless runner, a replay, a test, the window with
// --seed) hands to the game scene when it registers the scenes: a fixed
// seed and a listener. The game flow keeps its own copy; no static state.
#pragma once

#include <cstdint>
#include <optional>

namespace defusal {

class GameEvents;

struct GameHooks {
    /// Replaces the clock-derived seed of every game scene start.
    std::optional<uint32_t> seed;
    /// Sees state changes, stages, cuts and result boards; null for none.
    /// Must outlive the game scenes built with these hooks.
    GameEvents* events = nullptr;
};

}  // namespace defusal
