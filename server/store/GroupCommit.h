// Group commit. A caller that finds nothing being committed and nothing
// queued commits its item itself, at once: at low load nobody waits for a
// thread to wake up. One that finds a group running queues its item and, if
// nobody has yet, calls this writer's committer thread, which wakes while
// that group is still being written and then takes the queue group after
// group (at most a group's worth each) for as long as anything is queued:
// the next group starts at once when one ends, and a group's callers are
// woken after its commit while the next one is already being written. A
// group that fails is rolled back and each of its items is applied again
// alone, so one item's error never costs another its write; that error is
// thrown to its own caller.
#pragma once

#include <semaphore.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace devserver {

template <class Item>
class GroupCommit {
public:
    // Applies the items in one transaction, or throws with it rolled back.
    using Apply = std::function<void(const std::vector<Item*>&)>;

    GroupCommit(size_t maxGroup, Apply apply) : m_maxGroup(maxGroup), m_apply(std::move(apply)) {}

    // Whatever is queued is committed first. No caller may still be in Run.
    ~GroupCommit() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_call.notify_one();
        if (m_committer.joinable())
            m_committer.join();
    }
    GroupCommit(const GroupCommit&) = delete;
    GroupCommit& operator=(const GroupCommit&) = delete;

    // Returns once `item` is committed; throws the error it met alone.
    void Run(Item& item) {
        Pending mine;
        mine.item = &item;
        bool here = false;
        bool call = false;
        {
            std::lock_guard lock(m_mutex);
            // Once the committer is called, the queue is its own.
            here = !m_busy && !m_called;
            if (here) {
                m_busy = true;
            } else {
                m_queue.push_back(&mine);
                call = CallCommitter();
            }
        }
        if (call)
            m_call.notify_one();
        if (here) {
            RunGroup({&mine});
            bool waiting = false;
            {
                std::lock_guard lock(m_mutex);
                m_busy = false;
                waiting = m_called;
            }
            // The committer, called by whoever queued behind this item,
            // waits for the database.
            if (waiting)
                m_call.notify_one();
        } else {
            mine.Await();
        }
        if (mine.error)
            std::rethrow_exception(mine.error);
    }

private:
    // An item while it waits, on a bell of its own: rung once, when its
    // group is committed, so the committer wakes exactly its group's
    // callers. Waiters sleep from the start: looking again and again would
    // take CPU time from the thread that is writing their turn.
    struct Pending {
        Pending() { ::sem_init(&bell, 0, 0); }
        ~Pending() { ::sem_destroy(&bell); }
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        void Ring() { ::sem_post(&bell); }
        void Await() {
            // The ring is always taken: the bell may not go away while the
            // ringer still holds it.
            while (::sem_wait(&bell) != 0) {
            }
        }
        Item* item = nullptr;
        std::exception_ptr error;
        sem_t bell;
    };

    // Under m_mutex: true when the committer is to be woken. Throws when
    // its thread cannot be started.
    bool CallCommitter() {
        if (m_called)
            return false;
        if (!m_committer.joinable()) {
            try {
                m_committer = std::thread([this] { Commit(); });
            } catch (...) {
                // No thread to be had: the item just queued is taken back
                // and its caller told, rather than left waiting for nobody.
                m_queue.pop_back();
                throw;
            }
        }
        m_called = true;
        return true;
    }

    // The committer thread: sleeps until called and the database is free,
    // then commits groups back to back until nothing is queued.
    void Commit() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_call.wait(lock, [this] { return m_called ? !m_busy : m_stop; });
            if (!m_called)
                return;  // stopped, with nothing queued
            std::vector<Pending*> group;
            while (!m_queue.empty()) {
                const size_t take = std::min(m_queue.size(), m_maxGroup);
                group.assign(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
                m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
                m_busy = true;
                lock.unlock();
                RunGroup(group);
                for (Pending* p : group)
                    p->Ring();
                lock.lock();
                m_busy = false;
            }
            m_called = false;
        }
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
    std::condition_variable m_call;  // wakes the committer
    std::deque<Pending*> m_queue;
    bool m_busy = false;    // a group is being committed
    bool m_called = false;  // the committer has the queue until it is empty
    bool m_stop = false;
    std::thread m_committer;  // started the first time an item queues up
};

}  // namespace devserver
