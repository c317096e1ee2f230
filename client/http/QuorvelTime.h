// The client clock: anchored at start-up to a Unix time, then moved on by
// the device's UTC clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace quorvel {

class QuorvelTime {
public:
    /// Anchors the clock: `unixTime` seconds now.
    static void Init(int64_t unixTime);
    /// Seconds since 1970 by the anchored clock (truncated).
    static uint64_t GetServerTime();
    /// Seconds until `completeTime`; 0 when it has passed.
    static uint64_t GetTimeLeft(uint64_t completeTime);

private:
    static int64_t _loginUnixTime;
    static std::chrono::system_clock::time_point _loginTime;
};

}  // namespace quorvel
