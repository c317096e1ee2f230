// Linear probing with backward-shift removal, so no tombstones pile up on
// a board whose players come and go.
#include "server/social/PlayerKeyTable.h"

#include <algorithm>

namespace devserver::social {
namespace {

uint64_t Mix(int64_t id) {
    uint64_t x = static_cast<uint64_t>(id) + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

size_t PlayerKeyTable::Home(int64_t playerId) const {
    // Any table size works, so the table can grow by half rather than double.
    return static_cast<size_t>(Mix(playerId) % m_slots.size());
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
