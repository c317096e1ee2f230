// Keeps a loop to at most one frame per interval: at the end of each frame
// it sleeps off what is left of that frame's time. Where buffer swaps wait
// for the display the sleep is nil; where they do not (vsync off, or a
// driver that accepts a swap interval and does not wait, as software GL on a
// virtual display does) it is what keeps an idle screen from costing a core.
#pragma once

#include <chrono>

namespace quorvel::engine {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    /// `framesPerSecond` <= 0 means unpaced: EndFrame never sleeps.
    explicit FramePacer(double framesPerSecond);

    /// Waits until the next frame is due and returns the seconds it slept.
    /// A frame that ran late starts the schedule again from now rather than
    /// rushing the following frames to catch up.
    double EndFrame();

    /// The time from one frame to the next, zero when unpaced.
    Clock::duration interval() const { return m_Interval; }

private:
    Clock::duration m_Interval{};
    Clock::time_point m_Due{};
    bool m_Started = false;
};

}  // namespace quorvel::engine
