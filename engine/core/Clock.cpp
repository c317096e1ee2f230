// The system clock and the manual clock of tests.
#include "quorvel/engine/core/Clock.h"

namespace quorvel::engine {

// Reads real time from the standard clocks, or derives both times of the manual clock from the one
// count that Advance adds to.
double SystemClock::Seconds() const {
    using namespace std::chrono;
    // Changes to the system's time do not move steady_clock, so differences stay valid.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::chrono::system_clock::time_point SystemClock::UtcNow() const {
    return std::chrono::system_clock::now();
}

ManualClock::ManualClock(std::chrono::system_clock::time_point utcStart) : m_UtcStart(utcStart) {}

void ManualClock::Advance(double seconds) { m_Seconds += seconds; }

std::chrono::system_clock::time_point ManualClock::UtcNow() const {
    // Fractional seconds need an explicit cast to the clock's whole ticks.
    return m_UtcStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::duration<double>(m_Seconds));
}

}  // namespace quorvel::engine
