// The flushing thread and its statements.
#include "server/social/LastSeen.h"

#include <map>
#include <vector>

namespace devserver::social {

// Polls put marks in a map under the mutex; the flushing thread swaps the map out and writes it
// with the mutex released, so a slow statement does not hold up polls. Marks of a failed flush are
// merged back for the next. The thread is the last member, so it starts once all it uses exists.
LastSeen::LastSeen(Database& db, std::chrono::milliseconds every)
    : m_db(db), m_every(every), m_thread([this] { Run(); }) {}

LastSeen::~LastSeen() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // After the join, this picks up marks made since the thread's last flush.
    Flush();
}

void LastSeen::Mark(int64_t playerId, int64_t nowSeconds) {
    std::lock_guard lock(m_mutex);
    int64_t& seen = m_marks[playerId];
    seen = std::max(seen, nowSeconds);
}

std::optional<int64_t> LastSeen::Pending(int64_t playerId) {
    std::lock_guard lock(m_mutex);
    auto it = m_marks.find(playerId);
    if (it == m_marks.end())
        return std::nullopt;
    return it->second;
}

bool LastSeen::Flush() {
    std::unordered_map<int64_t, int64_t> marks;
    {
        std::lock_guard lock(m_mutex);
        marks.swap(m_marks);
    }
    if (marks.empty())
        return true;
    // One statement per second of time seen (a flush holds a few) and batch.
    std::map<int64_t, std::vector<int64_t>> bySecond;
    for (const auto& [player, seen] : marks)
        bySecond[seen].push_back(player);
    try {
        m_db.With([&](Connection& c) {
            for (const auto& [seen, players] : bySecond)
                for (size_t from = 0; from < players.size(); from += BATCH) {
                    // A later time already stored stays, and NULL counts as 0.
                    std::string sql = "UPDATE page_profiles SET last_seen = $1 WHERE COALESCE(last_seen, 0) < $1 AND player_id IN (";
                    std::vector<SqlValue> params{seen};
                    for (size_t i = from; i < std::min(players.size(), from + BATCH); ++i) {
                        // $1 is the time, so players start at $2; 2,500 players of one second take
                        // three statements.
                        sql += (params.size() > 1 ? ", $" : "$") + std::to_string(params.size() + 1);
                        params.emplace_back(players[i]);
                    }
                    c.Query(sql + ")", params);
                }
        });
        return true;
    } catch (const std::exception&) {
        // Kept for the next flush, unless newer marks came meanwhile.
        std::lock_guard lock(m_mutex);
        // Marks written before the error may return too; the WHERE clause makes writing them again
        // harmless.
        for (const auto& [player, seen] : marks) {
            int64_t& kept = m_marks[player];
            kept = std::max(kept, seen);
        }
        return false;
    }
}

void LastSeen::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        // The predicate is checked before sleeping, so a stop set during a flush is not missed.
        m_wake.wait_for(lock, m_every, [this] { return m_stop; });
        if (m_stop)
            break;
        // Flush locks the same mutex, so holding it here would deadlock.
        lock.unlock();
        Flush();
        lock.lock();
    }
}

}  // namespace devserver::social
