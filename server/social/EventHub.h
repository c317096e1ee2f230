// Wakes the long polls of the page when something new was written (a chat
// message or a notice), so that they answer at once instead of at time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "server/db/Broadcasts.h"

namespace devserver::social {

class EventHub {
public:
    EventHub() = default;
    ~EventHub();
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    // Carries every Notify to the hubs of the other services on the same
    // database through `channel`, and theirs to this one.
    void ConnectThrough(Broadcasts& broadcasts, const std::string& channel);

    // The current generation; a poll remembers it before it reads.
    uint64_t Generation();
    // Something new was stored (and committed): wake every waiter here and
    // in the other services.
    void Notify();
    // Polls waiting now (inside Wait or registered with WakeOnNews).
    int Waiters();
    // Runs `wake` (on whichever thread brings the news, so it must be quick)
    // at every news from now until Forget, and at once when the generation
    // already moved past `seen`. Returns the id to forget it by.
    uint64_t WakeOnNews(uint64_t seen, std::function<void()> wake);
    void Forget(uint64_t id);
    // Waits until the generation moves past `seen`, `limit` passes, or
    // `stop` returns true (checked a few times a second). True when woken
    // by news.
    bool Wait(uint64_t seen, std::chrono::milliseconds limit, const std::function<bool()>& stop);

private:
    void WakeHere();

    Broadcasts* m_broadcasts = nullptr;
    std::string m_channel;
    uint64_t m_subscription = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_generation = 0;
    int m_waiting = 0;
    uint64_t m_nextWake = 1;
    std::map<uint64_t, std::function<void()>> m_wakes;
};

}  // namespace devserver::social
