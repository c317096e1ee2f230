// Who may hold a long poll open: a few at once per player (a player may have
// the page open in several games), and a ceiling for the whole service far
// above that, set by the memory the held polls may take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace devserver::social {

// Polls one player may hold at once, and how long one refused for that
// should wait before it asks again.
inline constexpr size_t MAX_HELD_POLLS_PER_PLAYER = 4;
inline constexpr int PLAYER_RETRY_SECONDS = 10;

class PollSeats {
public:
    enum class Refusal { None, PlayerFull, ServiceFull };

    PollSeats(size_t perPlayer, size_t total) : m_perPlayer(perPlayer), m_total(total) {}

    // Takes a seat for one held poll of the player, or says why not.
    Refusal TryTake(int64_t playerId);
    void Release(int64_t playerId);

private:
    const size_t m_perPlayer;
    const size_t m_total;
    std::mutex m_mutex;
    std::map<int64_t, size_t> m_held;
    size_t m_all = 0;
};

}  // namespace devserver::social
