// Deadline pacing: each frame is due one interval after the one before, so
// small oversleeps do not add up to a slower rate.
#include "quorvel/engine/core/FramePacer.h"

#include <thread>

namespace quorvel::engine {

FramePacer::FramePacer(double framesPerSecond) {
    if (framesPerSecond > 0)
        m_Interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / framesPerSecond));
}

double FramePacer::EndFrame() {
    if (m_Interval == Clock::duration::zero())
        return 0;
    Clock::time_point now = Clock::now();
    if (!m_Started) {
        m_Started = true;
        m_Due = now + m_Interval;
        return 0;
    }
    if (now >= m_Due) {
        m_Due = now + m_Interval;
        return 0;
    }
    Clock::time_point due = m_Due;
    std::this_thread::sleep_until(due);
    m_Due = due + m_Interval;
    return std::chrono::duration<double>(Clock::now() - now).count();
}

}  // namespace quorvel::engine
