// Linear probing with backward-shift removal, so no tombstones pile up on
// a board whose players come and go.
#include "server/social/PlayerKeyTable.h"

#include <algorithm>
#include <cstdint>

namespace devserver::social {
namespace {

__extension__ typedef unsigned __int128 Wide;

uint64_t Mix(int64_t id) {
    uint64_t x = static_cast<uint64_t>(id) + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

size_t PlayerKeyTable::Home(int64_t playerId) const {
    // Any table size works, so the table can grow by half rather than
    // double; the high half of a 128-bit product maps the hash onto it
    // without a division.
    return static_cast<size_t>(
        (static_cast<Wide>(Mix(playerId)) * m_slots.size()) >> 64);
}

size_t PlayerKeyTable::Slot(int64_t playerId) const {
    size_t i = Home(playerId);
    while (m_slots[i].playerId != FREE && m_slots[i].playerId != playerId)
        i = i + 1 == m_slots.size() ? 0 : i + 1;
    return i;
}

std::optional<RankKey> PlayerKeyTable::Find(int64_t playerId) const {
    if (m_size == 0 || playerId == FREE)
        return std::nullopt;
    const RankKey& slot = m_slots[Slot(playerId)];
    if (slot.playerId == FREE)
        return std::nullopt;
    return slot;
}

void PlayerKeyTable::Put(const RankKey& key) {
    if (key.playerId == FREE)
        return;
    if (static_cast<double>(m_size + 1) > MAX_LOAD * static_cast<double>(m_slots.size()))
        Rehash(std::max<size_t>(16, m_slots.size() * 3 / 2));
    RankKey& slot = m_slots[Slot(key.playerId)];
    if (slot.playerId == FREE)
        ++m_size;
    slot = key;
}

bool PlayerKeyTable::Remove(int64_t playerId) {
    if (m_size == 0 || playerId == FREE)
        return false;
    size_t hole = Slot(playerId);
    if (m_slots[hole].playerId == FREE)
        return false;
    const size_t n = m_slots.size();
    // Pull later members of the probe run back into the hole when their
    // home lies at or before it, so that every lookup still finds them.
    for (size_t j = hole + 1 == n ? 0 : hole + 1; m_slots[j].playerId != FREE;
         j = j + 1 == n ? 0 : j + 1) {
        const size_t home = Home(m_slots[j].playerId);
        const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!between) {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_slots[hole].playerId = FREE;
    --m_size;
    return true;
}

void PlayerKeyTable::Reserve(size_t count) {
    const auto wanted = static_cast<size_t>(static_cast<double>(count) / MAX_LOAD) + 1;
    if (wanted > m_slots.size())
        Rehash(wanted);
}

// A board of millions is a table far larger than the caches: rows put in
// board order would each land on a random place of it. Grouped by the
// stretch of the table their home lies in (a stable counting sort, so each
// player's rows keep their order), every stretch is written while it is in
// the cache. Any order of insertion gives the same lookups.
bool PlayerKeyTable::Fill(const std::vector<RankKey>& keys) {
    Clear();
    Reserve(keys.size());
    if (m_slots.empty())
        Rehash(16);
    constexpr size_t SLOTS_PER_STRETCH = 64;
    const size_t stretches = m_slots.size() / SLOTS_PER_STRETCH + 1;
    std::vector<uint32_t> starts(stretches + 1, 0);
    std::vector<size_t> homes(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        homes[i] = keys[i].playerId == FREE ? SIZE_MAX : Home(keys[i].playerId);
        if (homes[i] != SIZE_MAX)
            ++starts[homes[i] / SLOTS_PER_STRETCH + 1];
    }
    for (size_t s = 1; s <= stretches; ++s)
        starts[s] += starts[s - 1];
    std::vector<RankKey> grouped(starts[stretches]);
    for (size_t i = 0; i < keys.size(); ++i)
        if (homes[i] != SIZE_MAX)
            grouped[starts[homes[i] / SLOTS_PER_STRETCH]++] = keys[i];
    homes.clear();
    homes.shrink_to_fit();
    bool repeated = false;
    for (const RankKey& key : grouped) {
        RankKey& slot = m_slots[Slot(key.playerId)];
        if (slot.playerId == FREE) {
            slot = key;
            ++m_size;
        } else {
            repeated = true;
            if (slot.score < key.score)
                slot = key;
        }
    }
    return repeated;
}

void PlayerKeyTable::Clear() {
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_size = 0;
}

void PlayerKeyTable::Rehash(size_t slots) {
    std::vector<RankKey> old(slots, RankKey{0, 0, FREE});
    old.swap(m_slots);
    m_size = 0;
    for (const RankKey& key : old)
        if (key.playerId != FREE) {
            m_slots[Slot(key.playerId)] = key;
            ++m_size;
        }
}

}  // namespace devserver::social
