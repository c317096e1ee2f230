// Deletes what the social tables keep only for a time, beside the requests:
// guild experience keys past Guilds::EXP_KEY_KEEP_SECONDS, chat messages
// and notices past the chat retention, once a minute, a bounded batch per
// statement, across every player at once through an index on age, so rows
// of players who stopped go too and no request pays for it. Report keys
// and the board change log live in rings of tables: it empties their next
// table whole before its turn (TableRing::ClearNext).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "server/ServiceLimits.h"
#include "server/db/Database.h"
#include "server/db/TableRing.h"

namespace devserver::social {

class SocialPruner {
public:
    static constexpr std::chrono::seconds EVERY{60};
    static constexpr int64_t BATCH = 10000;
    // Batches per table and round, so that a backlog drains over rounds.
    static constexpr int MAX_BATCHES = 20;

    SocialPruner(Database& db, const ServiceLimits& limits);
    ~SocialPruner();
    SocialPruner(const SocialPruner&) = delete;
    SocialPruner& operator=(const SocialPruner&) = delete;

    // One round now; the rows deleted (not those of the tables emptied
    // whole). Throws DatabaseError.
    int64_t PruneOnce();

private:
    void Run();
    // Empties the ring's next table once per span; `cleared` the span
    // whose table this pruner emptied last.
    void ClearAhead(const TableRing& ring, int64_t& cleared, int64_t now);

    Database& m_db;
    const ServiceLimits& m_limits;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    int64_t m_reportsCleared = -1;
    int64_t m_changesCleared = -1;
    std::thread m_thread;
};

}  // namespace devserver::social
