// Each player's current rank key on one board, by player id: an open
// addressing table of plain keys (no node per player), because a board of a
// million players must keep its whole index in well under 100 bytes each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "server/social/RankKey.h"

namespace devserver::social {

class PlayerKeyTable {
public:
    // The player's key, if the player is on the board.
    std::optional<RankKey> Find(int64_t playerId) const;
    // Adds or replaces the key of `key.playerId`.
    void Put(const RankKey& key);
    // Forgets the player; false when absent.
    bool Remove(int64_t playerId);
    // Room for `count` players without growing.
    void Reserve(size_t count);
    // Replaces the contents with `keys`, one row per player: where a player
    // comes more than once, the first row with the highest score is kept.
    // True when some player came more than once. Linear in the rows, with
    // the table written in order of place rather than of row.
    bool Fill(const std::vector<RankKey>& keys);
    void Clear();

    size_t Size() const { return m_size; }
    size_t MemoryBytes() const { return m_slots.capacity() * sizeof(RankKey); }

private:
    // Slots that hold this player id are free.
    static constexpr int64_t FREE = INT64_MIN;
    static constexpr double MAX_LOAD = 0.8;

    size_t Home(int64_t playerId) const;
    size_t Slot(int64_t playerId) const;  // the slot of the player, or the free one to use
    void Rehash(size_t slots);

    std::vector<RankKey> m_slots;
    size_t m_size = 0;
};

}  // namespace devserver::social
