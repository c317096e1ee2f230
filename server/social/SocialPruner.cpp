// The rounds of deletion and their thread.
#include "server/social/SocialPruner.h"

#include "server/social/BoardSync.h"
#include "server/social/Guilds.h"
#include "server/social/ReportLog.h"

namespace devserver::social {

SocialPruner::SocialPruner(Database& db, const ServiceLimits& limits)
    : m_db(db), m_limits(limits), m_thread([this] { Run(); }) {}

SocialPruner::~SocialPruner() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

int64_t SocialPruner::PruneOnce() {
    const int64_t now = m_limits.clock();
    const int64_t cutoff = now - static_cast<int64_t>(m_limits.chatRetention.count());
    int64_t total = 0;
    auto drain = [&](const auto& batch) {
        for (int i = 0; i < MAX_BATCHES; ++i) {
            const int64_t gone = m_db.With(batch);
            total += gone;
            if (gone < BATCH)
                return;
        }
    };
    // Guild experience keys of players who never add again go too.
    drain([&](Connection& c) {
        return static_cast<int64_t>(
            c.Query("DELETE FROM page_guild_exp_keys WHERE (player_id, add_key) IN (SELECT "
                    "player_id, add_key FROM page_guild_exp_keys WHERE created_at <= $1 LIMIT $2) "
                    "RETURNING 1",
                    {now - Guilds::EXP_KEY_KEEP_SECONDS, BATCH})
                .Size());
    });
    for (const char* table : {"page_messages", "page_notices"})
        drain([&](Connection& c) {
            return static_cast<int64_t>(
                c.Query(std::string("DELETE FROM ") + table + " WHERE id IN (SELECT id FROM " + table +
                            " WHERE created_at < $1 ORDER BY created_at LIMIT $2) RETURNING 1",
                        {cutoff, BATCH})
                    .Size());
        });
    // Report keys and the board change log go a whole table at a time.
    ClearAhead(ReportLog::RING, m_reportsCleared, now);
    ClearAhead(BoardSync::CHANGES, m_changesCleared, now);
    return total;
}

void SocialPruner::ClearAhead(const TableRing& ring, int64_t& cleared, int64_t now) {
    // Once a span: after the first round of a span the next table is
    // empty, but for what a service whose clock ran ahead wrote there.
    if (ring.Span(now) + 1 == cleared)
        return;
    const int64_t span = ring.ClearNext(m_db, now);
    if (span >= 0)
        cleared = span;
}

void SocialPruner::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        m_wake.wait_for(lock, EVERY, [this] { return m_stop; });
        if (m_stop)
            break;
        lock.unlock();
        try {
            PruneOnce();
        } catch (const std::exception&) {
            // The database is away; the next round tries again.
        }
        lock.lock();
    }
}

}  // namespace devserver::social
