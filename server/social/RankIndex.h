// The ranks of one leaderboard in memory: every player's best in board
// order, with exact ranks and top pages at any size. Changes come from this
// service's own reports and may also be applied from outside (another
// instance's writes, told through the database); each entry point is safe
// to call from any thread and more than once for the same change.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "server/social/PlayerKeyTable.h"
#include "server/social/RankKey.h"
#include "server/social/SortedBlocks.h"

namespace devserver::social {

// What one change did to the board.
struct RankChange {
    bool changed = false;
    // The best (smallest) rank whose row changed; 0 when nothing did.
    int64_t highestRank = 0;
};

class RankIndex {
public:
    // Rows from the top whose changes count up TopVersion.
    explicit RankIndex(size_t watchedRows = 100) : m_watchedRows(watchedRows) {}

    // A player's new best: kept when the player has no row yet or a lower
    // score. A best never falls, so a change applied twice, or after a
    // later one, leaves the board as it should be.
    RankChange Offer(const RankKey& key);
    // Puts the player's row at `key` whatever it was (a correction).
    RankChange Set(const RankKey& key);
    // Takes the player off the board.
    RankChange Remove(int64_t playerId);
    // Replaces the whole board with the keys `scan` answers in board order
    // (one ordered read of the stored rows). Changes applied while the scan
    // runs are applied again on top of it, so none is lost to a scan that
    // read the rows before them. Rebuilds of one board run one at a time.
    void Rebuild(const std::function<std::vector<RankKey>()>& scan);

    // The player's row, if on the board.
    std::optional<RankKey> Find(int64_t playerId) const;
    // The player's rank from 1, or 0 when not on the board.
    int64_t RankOf(int64_t playerId) const;
    // The rank `key` would have if its player's row were `key`.
    int64_t RankFor(const RankKey& key) const;
    // The first `count` rows.
    std::vector<RankKey> Top(size_t count) const;
    // (rank, row) of each of `players` who is on the board, best first.
    std::vector<std::pair<int64_t, RankKey>> RanksOf(const std::vector<int64_t>& players) const;

    // Counts up whenever a row among the first `watchedRows` changes, so
    // that texts made from the top can be kept until it moves.
    uint64_t TopVersion() const { return m_topVersion.load(std::memory_order_acquire); }
    size_t WatchedRows() const { return m_watchedRows; }
    size_t Size() const;
    // Bytes held for the whole board.
    size_t MemoryBytes() const;

private:
    enum class Op { Offer, Set, Remove };
    struct Journaled {
        Op op;
        RankKey key;
    };

    // Each runs under the write lock.
    RankChange Apply(Op op, const RankKey& key);
    RankChange Replace(const std::optional<RankKey>& old, const std::optional<RankKey>& now);

    const size_t m_watchedRows;
    mutable std::shared_mutex m_mutex;
    SortedBlocks m_order;
    PlayerKeyTable m_players;
    std::atomic<uint64_t> m_topVersion{0};
    bool m_journaling = false;  // a rebuild's scan is running
    std::vector<Journaled> m_journal;
    std::mutex m_rebuild;
};

}  // namespace devserver::social
