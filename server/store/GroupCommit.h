// Group commit: the first caller to find no group running leads one with
// every item queued by then (at most a group's worth), the others wait
// until theirs is committed or they are first in the queue when a group
// ends, and lead the next. A group that fails is rolled back and each of
// its items is applied again alone, so one item's error never costs
// another its write; that error is thrown to its own caller.
#pragma once

#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace devserver {

template <class Item>
class GroupCommit {
public:
    // Applies the items in one transaction, or throws with it rolled back.
    using Apply = std::function<void(const std::vector<Item*>&)>;

    GroupCommit(size_t maxGroup, Apply apply) : m_maxGroup(maxGroup), m_apply(std::move(apply)) {}

    // Returns once `item` is committed; throws the error it met alone.
    void Run(Item& item) {
        Pending mine;
        mine.item = &item;
        bool lead = false;
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(&mine);
            lead = !m_leading;
            m_leading = true;
        }
        if (lead || mine.Await() == LEAD)
            Lead(mine);
        if (mine.error)
            std::rethrow_exception(mine.error);
    }

private:
    enum Turn { WAIT, DONE, LEAD };

    // An item while it waits, on a bell of its own: rung once, when its
    // group is committed or it is first in the queue as a group ends, so a
    // leader wakes exactly its group's callers and the next leader, not
    // every waiter. Waiters sleep from the start: looking again and again
    // would take CPU time from the leader that is writing their turn.
    struct Pending {
        Pending() { ::sem_init(&bell, 0, 0); }
        ~Pending() { ::sem_destroy(&bell); }
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        void Ring(Turn next) {
            turn.store(next);
            ::sem_post(&bell);
        }
        Turn Await() {
            // The ring is taken even when the turn could be read already:
            // the bell may not go away while the ringer still holds it.
            while (::sem_wait(&bell) != 0) {
            }
            return static_cast<Turn>(turn.load());
        }
        Item* item = nullptr;
        std::exception_ptr error;
        std::atomic<int> turn{WAIT};
        sem_t bell;
    };

    // Leads the group that starts with `mine`, at the front of the queue.
    void Lead(Pending& mine) {
        std::vector<Pending*> group;
        {
            std::lock_guard lock(m_mutex);
            const size_t take = std::min(m_queue.size(), m_maxGroup);
            group.assign(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
            m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
        }
        RunGroup(group);
        Pending* next = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                m_leading = false;
            else
                next = m_queue.front();
        }
        // The next group first: its commit need not wait for these wake-ups.
        if (next)
            next->Ring(LEAD);
        for (Pending* p : group)
            if (p != &mine)
                p->Ring(DONE);
    }

    void RunGroup(const std::vector<Pending*>& group) {
        if (group.size() > 1) {
            std::vector<Item*> items;
            items.reserve(group.size());
            for (Pending* p : group)
                items.push_back(p->item);
            try {
                m_apply(items);
                return;
            } catch (...) {
                // Rolled back: each runs again alone below.
            }
        }
        for (Pending* p : group) {
            try {
                m_apply({p->item});
            } catch (...) {
                p->error = std::current_exception();
            }
        }
    }

    const size_t m_maxGroup;
    const Apply m_apply;
    std::mutex m_mutex;
    std::deque<Pending*> m_queue;  // empty whenever nobody leads
    bool m_leading = false;
};

}  // namespace devserver
