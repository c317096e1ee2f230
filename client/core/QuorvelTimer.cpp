// Periods are measured from the entry's creation, then from each run.
#include "quorvel/client/core/QuorvelTimer.h"

#include "quorvel/engine/core/Time.h"

namespace quorvel {

QuorvelTimer* QuorvelTimer::Instance = nullptr;

QuorvelTimer::QuorvelTimer() { Instance = this; }

QuorvelTimer::~QuorvelTimer() {
    if (Instance == this) Instance = nullptr;
}

void QuorvelTimer::SubscribeForTimer(int delay, std::function<void()> action) {
    auto it = _timers.find(delay);
    if (it == _timers.end()) {
        it = _timers.emplace(delay, TimerInfo{delay, engine::Time::UtcNow(), {}}).first;
    }
    it->second.Action.push_back(std::move(action));
}

void QuorvelTimer::Update() {
    auto now = engine::Time::UtcNow();
    for (auto& [period, info] : _timers) {
        if (info.Action.empty()) continue;
        if (info.Delay >= 1) {
            if (now - info.LastUpdateTime < std::chrono::seconds(info.Delay)) continue;
            info.LastUpdateTime = now;
        }
        // A function may subscribe more; run the ones present now.
        auto actions = info.Action;
        for (auto& a : actions)
            if (a) a();
    }
}

}  // namespace quorvel
