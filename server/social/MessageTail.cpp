// Reading on from the last message held, and forgetting the oldest.
#include "server/social/MessageTail.h"

namespace devserver::social {

std::optional<std::vector<Rows::Row>> MessageTail::After(const std::string& game, int64_t afterId,
                                                         int64_t upTo) {
    std::lock_guard lock(m_mutex);
    auto [it, fresh] = m_games.try_emplace(game);
    Tail& tail = it->second;
    // The first call for a game sets where its tail begins. With afterId 500 only later rows are
    // held, so a following call from 450 is below the floor and gets nullopt.
    if (fresh)
        tail.floor = tail.last = afterId;
    if (afterId < tail.floor)
        return std::nullopt;
    while (tail.last < upTo) {
        Rows rows = m_fetch(game, tail.last, FETCH_LIMIT);
        for (size_t i = 0; i < rows.Size(); ++i) {
            tail.last = std::max(tail.last, rows.Int(i, 0));
            tail.rows.emplace_back(rows.Int(i, 0), rows.At(i));
        }
        if (static_cast<int64_t>(rows.Size()) < FETCH_LIMIT)
            break;  // what is committed now is read
    }
    // Dropping a row raises the floor to its id, so a cursor equal to that id is still served. The
    // floor may now have passed afterId, hence the second check.
    while (tail.rows.size() > KEEP) {
        tail.floor = tail.rows.front().first;
        tail.rows.pop_front();
    }
    if (afterId < tail.floor)
        return std::nullopt;
    std::vector<Rows::Row> out;
    for (const auto& [id, row] : tail.rows)
        if (id > afterId)
            out.push_back(row);
    return out;
}

}  // namespace devserver::social
