// The one source of time of the engine. Everything that reads time reads it
// through `Time`, which derives from a Clock; tests install a ManualClock.
#pragma once

#include <chrono>
#include <cstdint>

namespace quorvel::engine {

/// A source of monotonic seconds and of the UTC wall clock.
class Clock {
public:
    virtual ~Clock() = default;
    /// Monotonic seconds since an arbitrary origin.
    virtual double Seconds() const = 0;
    /// The UTC wall clock.
    virtual std::chrono::system_clock::time_point UtcNow() const = 0;
};

/// The machine's clocks.
class SystemClock : public Clock {
public:
    double Seconds() const override;
    std::chrono::system_clock::time_point UtcNow() const override;
};

/// A clock that moves only when told to: both its monotonic seconds and its
/// UTC time advance together.
class ManualClock : public Clock {
public:
    /// Starts at 0 seconds and at the given UTC time (default 2026-01-01 00:00:00).
    explicit ManualClock(std::chrono::system_clock::time_point utcStart =
                             std::chrono::system_clock::time_point(std::chrono::seconds(1767225600)));
    void Advance(double seconds);
    double Seconds() const override { return m_Seconds; }
    std::chrono::system_clock::time_point UtcNow() const override;

private:
    double m_Seconds = 0;
    std::chrono::system_clock::time_point m_UtcStart;
};

}  // namespace quorvel::engine
