// Leaderboards and circles in memory, loaded on demand and dropped on writes.
#include "server/social/BoardCache.h"

namespace devserver::social {

std::string BoardSnapshot::TopText(const std::string& origin, int rows,
                                   const std::function<std::string()>& make) const {
    const auto key = std::make_pair(origin, rows);
    {
        std::lock_guard lock(m_textMutex);
        if (auto it = m_texts.find(key); it != m_texts.end())
            return it->second;
    }
    std::string text = make();
    std::lock_guard lock(m_textMutex);
    // The origin comes from the request's Host header: keep only a few.
    if (m_texts.size() < MAX_TEXTS)
        m_texts.emplace(key, text);
    return text;
}

std::string BoardSnapshot::CircleText(int64_t playerId,
                                      const std::shared_ptr<const Circles>& circles,
                                      const std::string& origin, int rows,
                                      const std::function<std::string()>& make) const {
    {
        std::lock_guard lock(m_textMutex);
        auto it = m_circleTexts.find(playerId);
        if (it != m_circleTexts.end() && it->second.circles == circles &&
            it->second.origin == origin && it->second.rows == rows)
            return it->second.text;
    }
    std::string text = make();
    std::lock_guard lock(m_textMutex);
    if (m_circleTexts.size() < MAX_CIRCLE_TEXTS || m_circleTexts.count(playerId))
        m_circleTexts[playerId] = {circles, origin, rows, text};
    return text;
}

std::shared_ptr<const BoardSnapshot> BoardCache::Board(
    const std::string& gameId, const std::string& boardId,
    const std::function<void(BoardSnapshot&)>& load, const std::string& stamp) {
    auto key = std::make_pair(gameId, boardId);
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_boards.find(key);
        if (it != m_boards.end() && it->second.Fresh(stamp))
            return it->second.value;
        generation = m_boardGeneration;
    }
    auto filled = std::make_shared<BoardSnapshot>();
    load(*filled);
    std::shared_ptr<const BoardSnapshot> snapshot = std::move(filled);
    std::lock_guard lock(m_mutex);
    if (generation == m_boardGeneration)
        m_boards[std::move(key)] = {snapshot, Clock::now() + MAX_AGE, stamp};
    return snapshot;
}

std::shared_ptr<const Circles> BoardCache::CirclesOf(int64_t playerId,
                                                     const std::function<Circles()>& load,
                                                     const std::string& stamp) {
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_circles.find(playerId);
        if (it != m_circles.end() && it->second.Fresh(stamp))
            return it->second.value;
        generation = m_circleGeneration;
    }
    auto circles = std::make_shared<const Circles>(load());
    std::lock_guard lock(m_mutex);
    if (generation == m_circleGeneration) {
        if (m_circles.size() >= MAX_CIRCLES)
            m_circles.clear();
        m_circles[playerId] = {circles, Clock::now() + MAX_AGE, stamp};
    }
    return circles;
}

size_t BoardCache::Entries() {
    std::lock_guard lock(m_mutex);
    size_t total = 0;
    for (const auto& [key, held] : m_boards)
        total += held.value->entries.size();
    return total;
}

void BoardCache::ForgetBoard(const std::string& gameId, const std::string& boardId) {
    std::lock_guard lock(m_mutex);
    ++m_boardGeneration;
    m_boards.erase(std::make_pair(gameId, boardId));
}

void BoardCache::ForgetBoards() {
    std::lock_guard lock(m_mutex);
    ++m_boardGeneration;
    m_boards.clear();
}

void BoardCache::ForgetCircles() {
    std::lock_guard lock(m_mutex);
    ++m_circleGeneration;
    m_circles.clear();
}

}  // namespace devserver::social
