// The client clock over engine::Time's UTC clock.
#include "quorvel/client/http/QuorvelTime.h"

#include "quorvel/engine/core/Time.h"

namespace quorvel {

// Keeps a clock as an anchor pair, the Unix time given to Init and the device time at that moment,
// and adds the device time elapsed since.
int64_t QuorvelTime::_loginUnixTime = 0;
std::chrono::system_clock::time_point QuorvelTime::_loginTime{};

void QuorvelTime::Init(int64_t unixTime) {
    _loginUnixTime = unixTime;
    _loginTime = engine::Time::UtcNow();
}

uint64_t QuorvelTime::GetServerTime() {
    double elapsed = std::chrono::duration<double>(engine::Time::UtcNow() - _loginTime).count();
    double total = elapsed + static_cast<double>(_loginUnixTime);
    // The device clock can be set back after Init; a negative sum must not be cast to unsigned.
    return total > 0 ? static_cast<uint64_t>(total) : 0;
}

uint64_t QuorvelTime::GetTimeLeft(uint64_t completeTime) {
    uint64_t now = GetServerTime();
    // Compared before subtracting because unsigned subtraction would wrap: 100 against a clock of
    // 130 gives 0.
    return completeTime > now ? completeTime - now : 0;
}

}  // namespace quorvel
