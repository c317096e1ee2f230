// When each player's page last polled, written in batches: a poll marks its
// player in memory and one statement a few seconds later writes every
// player marked since, instead of one UPDATE per poll (at 10^5 players
// online, polls that end empty after 20 s would write some 5,000 times a
// second). "Online" means seen within minutes, so a few seconds late is
// exact enough; this service's own reads see its marks at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "server/db/Database.h"

namespace devserver::social {

class LastSeen {
public:
    static constexpr std::chrono::seconds FLUSH_EVERY{5};
    // Players per statement.
    static constexpr size_t BATCH = 1000;

    explicit LastSeen(Database& db, std::chrono::milliseconds every = FLUSH_EVERY);
    // Writes what is still marked.
    ~LastSeen();
    LastSeen(const LastSeen&) = delete;
    LastSeen& operator=(const LastSeen&) = delete;

    void Mark(int64_t playerId, int64_t nowSeconds);
    // The mark not written yet, if any.
    std::optional<int64_t> Pending(int64_t playerId);
    // Writes every mark now; false when the database refused (they stay marked).
    bool Flush();

private:
    void Run();

    Database& m_db;
    const std::chrono::milliseconds m_every;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unordered_map<int64_t, int64_t> m_marks;  // player, seconds
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace devserver::social
