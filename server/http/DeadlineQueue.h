// The event loop's deadlines, one per connection, kept lazily. A connection
// moves its deadline with every request (head, idle, write); moving it later
// costs nothing here: the entry already queued comes up first and is pushed
// on to the new time then. Only moving a deadline earlier than its queued
// entry adds an entry, so a busy connection allocates nothing per request.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <queue>
#include <utility>
#include <vector>

namespace devserver::http {

class DeadlineQueue {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // What a connection keeps: its deadline (zero: none) and the time of the
    // earliest entry queued for it (zero: none).
    struct Slot {
        TimePoint deadline{};
        TimePoint armed{};
    };

    void Set(uint64_t id, Slot& slot, TimePoint when) {
        slot.deadline = when;
        if (when == TimePoint{})
            return;
        if (slot.armed == TimePoint{} || when < slot.armed) {
            m_entries.emplace(when, id);
            slot.armed = when;
        }
    }

    // When the loop must look next (an entry may turn out to be moved on).
    bool Empty() const { return m_entries.empty(); }
    TimePoint Next() const { return m_entries.top().first; }
    // Entries queued, moved-on ones included.
    size_t Queued() const { return m_entries.size(); }

    // Every connection whose deadline is due by `now`, once each: `slotOf(id)`
    // gives its slot (null once it is gone); `expire(id)` runs with the
    // deadline already cleared.
    template <class SlotOf, class Expire>
    void RunDue(TimePoint now, SlotOf&& slotOf, Expire&& expire) {
        while (!m_entries.empty() && m_entries.top().first <= now) {
            const auto [at, id] = m_entries.top();
            m_entries.pop();
            Slot* slot = slotOf(id);
            // Gone, or an entry that another one replaced.
            if (!slot || slot->armed != at)
                continue;
            slot->armed = {};
            if (slot->deadline == TimePoint{})
                continue;
            if (slot->deadline > now) {
                m_entries.emplace(slot->deadline, id);
                slot->armed = slot->deadline;
                continue;
            }
            slot->deadline = {};
            expire(id);
        }
    }

private:
    using Entry = std::pair<TimePoint, uint64_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> m_entries;
};

}  // namespace devserver::http
