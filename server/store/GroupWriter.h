// Runs the small writes of concurrent callers in one transaction (group
// commit). With SQLite's single writer, eight threads that each commit a
// login's tokens spend their time handing the write lock to each other;
// one leader writing everything queued costs one lock round and one commit.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "server/db/Database.h"

namespace devserver {

class GroupWriter {
public:
    // A group holds at most this many writes, so a leader's wait is bounded.
    static constexpr size_t MAX_GROUP = 64;

    // Waiters sleep on their own bell from the start: looking again and
    // again for a turn would take CPU time from the leader that is writing
    // it, and on a busy service that CPU time is what serves the requests.
    explicit GroupWriter(Database& db) : m_db(db) {}

    // Runs `write` in a transaction, perhaps with the writes of other
    // callers, and returns once it is committed. `write` may run twice (a
    // group that fails is rolled back and each write runs again alone), so
    // it keeps no effects outside the connection. Its error is thrown here.
    void Run(const std::function<void(Connection&)>& write);

private:
    enum Turn { WAIT, DONE, LEAD };

    // A caller's write while it waits. Its bell is rung once, when its turn
    // becomes DONE or LEAD, so a leader wakes exactly the callers of its
    // group and the one who leads next, not every waiter.
    struct Pending {
        Pending();
        ~Pending();
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        void Ring(Turn turn);
        // Until the bell was rung; then the turn.
        Turn Await();

        const std::function<void(Connection&)>* write = nullptr;
        std::exception_ptr error;
        std::atomic<int> turn{WAIT};
        sem_t bell;
    };

    // Leads the group that starts with `mine`, at the front of the queue.
    void Lead(Pending& mine);
    void RunGroup(const std::vector<Pending*>& group);

    Database& m_db;
    std::mutex m_mutex;
    std::deque<Pending*> m_queue;  // empty whenever nobody leads
    bool m_leading = false;
};

}  // namespace devserver
