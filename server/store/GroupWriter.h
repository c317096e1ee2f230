// Runs the small writes of concurrent callers in one transaction (group
// commit). With SQLite's single writer, eight threads that each commit a
// login's tokens spend their time handing the write lock to each other;
// one leader writing everything queued costs one lock round and one commit.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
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
    // How long a waiter looks for its turn before it sleeps, by default.
    static constexpr std::chrono::microseconds SPIN{200};

    // `spin`: a group takes tens of microseconds and a sleeping waiter's
    // wake-up on a busy machine costs more, so waiters look again for that
    // long first; that buys throughput with CPU time (0: sleep at once).
    explicit GroupWriter(Database& db, std::chrono::microseconds spin = SPIN)
        : m_db(db), m_spin(spin) {}

    // Runs `write` in a transaction, perhaps with the writes of other
    // callers, and returns once it is committed. `write` may run twice (a
    // group that fails is rolled back and each write runs again alone), so
    // it keeps no effects outside the connection. Its error is thrown here.
    void Run(const std::function<void(Connection&)>& write);

private:
    struct Pending {
        const std::function<void(Connection&)>* write = nullptr;
        std::exception_ptr error;
        std::atomic<bool> done{false};
    };

    void RunGroup(const std::vector<Pending*>& group);

    Database& m_db;
    const std::chrono::microseconds m_spin;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<Pending*> m_queue;
    std::atomic<bool> m_leading{false};
};

}  // namespace devserver
