// One board's rank index: the sorted keys and the key of each player.
#include "server/social/RankIndex.h"

#include <algorithm>

namespace devserver::social {

// Keeps one board in two structures under a shared mutex: the keys in board order, which give
// ranks and top rows, and each player's current key, which finds the row to count from. Offer, Set
// and Remove go through Apply, which decides whether anything changes, and Replace, which updates
// both structures and works out the best rank touched. Rebuild fills new copies beside the live
// ones, swaps them in and replays the changes journaled meanwhile. Readers share the lock.
RankChange RankIndex::Offer(const RankKey& key) {
    std::unique_lock lock(m_mutex);
    return Apply(Op::Offer, key);
}

RankChange RankIndex::Set(const RankKey& key) {
    std::unique_lock lock(m_mutex);
    return Apply(Op::Set, key);
}

RankChange RankIndex::Remove(int64_t playerId) {
    std::unique_lock lock(m_mutex);
    return Apply(Op::Remove, RankKey{0, 0, playerId});
}

RankChange RankIndex::Apply(Op op, const RankKey& key) {
    // Journaled before it is decided: a change that does nothing to the live board may still
    // matter to the one being scanned.
    if (m_journaling)
        m_journal.push_back({op, key});
    const std::optional<RankKey> old = m_players.Find(key.playerId);
    switch (op) {
        case Op::Offer:
            // An equal score keeps the old row and its time: with 500 on the board, a later 500
            // changes nothing and 501 replaces it.
            if (old && old->score >= key.score)
                return {};
            return Replace(old, key);
        case Op::Set:
            if (old && *old == key)
                return {};
            return Replace(old, key);
        case Op::Remove:
            if (!old)
                return {};
            return Replace(old, std::nullopt);
    }
    return {};
}

RankChange RankIndex::Replace(const std::optional<RankKey>& old,
                              const std::optional<RankKey>& now) {
    int64_t highest = INT64_MAX;
    if (old) {
        // Counted before the erase. A row going from 5th to 2nd gives 5 and then 2, so 2 is
        // reported; from 2nd to 5th it is 2 as well.
        highest = static_cast<int64_t>(m_order.CountAhead(*old)) + 1;
        m_order.Erase(*old);
    }
    if (now) {
        m_order.Insert(*now);
        m_players.Put(*now);
        highest = std::min(highest, static_cast<int64_t>(m_order.CountAhead(*now)) + 1);
    } else {
        m_players.Remove(old->playerId);
    }
    if (static_cast<size_t>(highest) <= m_watchedRows)
        m_topVersion.fetch_add(1, std::memory_order_release);
    return {true, highest};
}

void RankIndex::Rebuild(const std::function<std::vector<RankKey>()>& scan) {
    std::lock_guard rebuilding(m_rebuild);
    {
        std::unique_lock lock(m_mutex);
        m_journaling = true;
        m_journal.clear();
    }
    // Ends the journal when the scan throws, too. On the normal path it runs after `lock` below,
    // which is declared later, has been released, so it can take the mutex again.
    struct EndJournal {
        RankIndex& index;
        ~EndJournal() {
            std::unique_lock lock(index.m_mutex);
            index.m_journaling = false;
            index.m_journal.clear();
            index.m_journal.shrink_to_fit();
        }
    } endJournal{*this};

    std::vector<RankKey> keys = scan();
    // Built beside the live board, so that readers wait only for the swap.
    // A scan in several reads may meet a player twice when the best moved
    // meanwhile; the better row is the newer one.
    PlayerKeyTable players;
    const bool repeated = players.Fill(keys);
    if (repeated)
        std::erase_if(keys,
                      [&](const RankKey& key) { return !(players.Find(key.playerId) == key); });
    if (!std::is_sorted(keys.begin(), keys.end(), Ahead))
        std::sort(keys.begin(), keys.end(), Ahead);
    // The same row met twice is one row of the board.
    if (repeated)
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    SortedBlocks order;
    order.Assign(keys);

    std::unique_lock lock(m_mutex);
    std::swap(m_order, order);
    std::swap(m_players, players);
    // Off before the replay, or Apply would append to the journal this loop walks over.
    m_journaling = false;
    for (const Journaled& change : m_journal)
        Apply(change.op, change.key);
    m_topVersion.fetch_add(1, std::memory_order_release);
}

std::optional<RankKey> RankIndex::Find(int64_t playerId) const {
    std::shared_lock lock(m_mutex);
    return m_players.Find(playerId);
}

int64_t RankIndex::RankOf(int64_t playerId) const {
    std::shared_lock lock(m_mutex);
    const std::optional<RankKey> key = m_players.Find(playerId);
    return key ? static_cast<int64_t>(m_order.CountAhead(*key)) + 1 : 0;
}

int64_t RankIndex::RankFor(const RankKey& key) const {
    std::shared_lock lock(m_mutex);
    int64_t ahead = static_cast<int64_t>(m_order.CountAhead(key));
    // The player's present row would be gone: with 7 rows ahead of `key`, its own among them, the
    // rank is 7, not 8.
    if (const std::optional<RankKey> own = m_players.Find(key.playerId); own && Ahead(*own, key))
        --ahead;
    return ahead + 1;
}

std::vector<RankKey> RankIndex::Top(size_t count) const {
    std::shared_lock lock(m_mutex);
    return m_order.Slice(0, count);
}

std::vector<std::pair<int64_t, RankKey>> RankIndex::RanksOf(
    const std::vector<int64_t>& players) const {
    std::vector<std::pair<int64_t, RankKey>> out;
    {
        std::shared_lock lock(m_mutex);
        for (int64_t id : players)
            if (const std::optional<RankKey> key = m_players.Find(id))
                out.emplace_back(static_cast<int64_t>(m_order.CountAhead(*key)) + 1, *key);
    }
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // An id given twice yields the same rank twice, side by side after the sort; two players never
    // share a rank, so nobody else is dropped.
    out.erase(std::unique(out.begin(), out.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              out.end());
    return out;
}

size_t RankIndex::Size() const {
    std::shared_lock lock(m_mutex);
    return m_order.Size();
}

size_t RankIndex::MemoryBytes() const {
    std::shared_lock lock(m_mutex);
    return sizeof(*this) + m_order.MemoryBytes() + m_players.MemoryBytes();
}

}  // namespace devserver::social
