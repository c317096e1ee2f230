// The retry policy of the parts that fail and come back (the page, the
// browser): a pause that starts at one second and doubles up to a minute,
// shortened by a random share so that many games do not retry in step.
// The random source is given, so the policy is tested without sleeping.
#pragma once

#include <functional>

namespace quorvel {

class Backoff {
public:
    static constexpr double FIRST_DELAY = 1.0;
    static constexpr double MAX_DELAY = 60.0;
    /// The largest share of a pause that jitter takes off.
    static constexpr double JITTER = 0.25;

    /// A value in [0, 1) for each pause.
    using Random = std::function<double()>;

    /// With no random source, a generator of its own (the engine's shared
    /// one drives the game, whose replays must not depend on retries).
    explicit Backoff(Random random = {}, double first = FIRST_DELAY, double max = MAX_DELAY);

    /// The pause before the next try, in seconds; each call doubles the next
    /// one's base until it reaches the maximum. Never above the maximum.
    double Next();
    /// After a success: the next pause is the first one again.
    void Reset() { m_Failures = 0; }
    /// Pauses handed out since the last reset.
    int Failures() const { return m_Failures; }

private:
    Random m_Random;
    double m_First;
    double m_Max;
    int m_Failures = 0;
};

}  // namespace quorvel
