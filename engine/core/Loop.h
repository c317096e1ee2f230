// One frame of the engine, in order: input and platform events, fixed steps
// (50 Hz from an accumulator), Updates, due tasks, destruction and scene
// loads, then drawing.
#pragma once

#include <functional>

namespace quorvel::engine {

class Loop {
public:
    /// Runs one frame of `dt` seconds of game time.
    static void Frame(float dt);

    /// Platform work run at the start of every frame (HTTP completions, web
    /// view events). Returns a handle for RemovePoller.
    static int AddPoller(std::function<void()> poll);
    static void RemovePoller(int handle);
    /// The media back end's drawing, run at the end of every frame.
    static void SetPresenter(std::function<void()> present);
};

}  // namespace quorvel::engine
