// Counting of held long polls per player and in all.
#include "server/social/PollSeats.h"

namespace devserver::social {

PollSeats::Refusal PollSeats::TryTake(int64_t playerId) {
    std::lock_guard lock(m_mutex);
    // Indexing adds a zero entry for a new player, so both refusals below must erase it or the map
    // would grow with refused players.
    size_t& mine = m_held[playerId];
    if (mine >= m_perPlayer) {
        if (mine == 0)
            m_held.erase(playerId);
        return Refusal::PlayerFull;
    }
    if (m_all >= m_total) {
        if (mine == 0)
            m_held.erase(playerId);
        return Refusal::ServiceFull;
    }
    ++mine;
    ++m_all;
    return Refusal::None;
}

void PollSeats::Release(int64_t playerId) {
    std::lock_guard lock(m_mutex);
    auto it = m_held.find(playerId);
    if (it == m_held.end())
        return;
    // Reached only when the player holds a seat, so the total stays the sum of the players'
    // counts.
    --m_all;
    if (--it->second == 0)
        m_held.erase(it);
}

}  // namespace devserver::social
