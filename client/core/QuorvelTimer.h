// The client's periodic callbacks: functions run every N seconds of UTC
// time, grouped by period. A component of the service object.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include "quorvel/engine/core/Component.h"

namespace quorvel {

class QuorvelTimer : public engine::Component {
public:
    struct TimerInfo {
        int Delay = 0;
        std::chrono::system_clock::time_point LastUpdateTime;
        std::vector<std::function<void()>> Action;
    };

    /// The timer of the service object; set when the component is created.
    static QuorvelTimer* Instance;

    QuorvelTimer();
    ~QuorvelTimer() override;

    /// Runs `action` every `delay` seconds from now on (every frame below 1).
    /// There is no way to unsubscribe.
    void SubscribeForTimer(int delay, std::function<void()> action);

    void Update() override;

private:
    std::map<int, TimerInfo> _timers;
};

}  // namespace quorvel
