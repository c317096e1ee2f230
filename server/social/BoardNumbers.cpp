// Board numbers, made once and kept.
#include "server/social/BoardNumbers.h"

namespace devserver::social {

// Turns a game id and board id into the board's row number, asking the database only for pairs
// this object has not seen yet, and offers the same lookup as SQL text for statements that hold
// only the ids.
int64_t BoardNumbers::Of(const std::string& gameId, const std::string& boardId) {
    const std::pair<std::string, std::string> board{gameId, boardId};
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_known.find(board); it != m_known.end())
            return it->second;
    }
    // No lock is held during the database call. Two threads may both miss, but they read the same
    // row's id.
    const int64_t number = m_db.With([&](Connection& c) {
        c.Query("INSERT INTO page_boards (game_id, leaderboard_id) VALUES ($1, $2) ON CONFLICT "
                "(game_id, leaderboard_id) DO NOTHING",
                {gameId, boardId});
        return c.Query("SELECT id FROM page_boards WHERE game_id = $1 AND leaderboard_id = $2",
                       {gameId, boardId})
            .Int(0, 0);
    });
    std::lock_guard lock(m_mutex);
    m_known[board] = number;
    return number;
}

std::string BoardNumbers::Lookup(int gameParam, int boardParam) {
    return "(SELECT id FROM page_boards WHERE game_id = $" + std::to_string(gameParam) +
           " AND leaderboard_id = $" + std::to_string(boardParam) + ")";
}

}  // namespace devserver::social
