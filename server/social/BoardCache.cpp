// Rank indexes, row texts and circles in memory.
#include "server/social/BoardCache.h"

namespace devserver::social {

// Serves rank indexes, row details, top texts and circles from memory and calls back to the caller
// for what is absent or too old. The callbacks run with m_mutex released, so a slow read does not
// block other requests. After a load the lock is taken again and generation counters show whether
// a change came in between; such a result is still returned but not reused later. BoardOf creates
// an empty board on first use, and since no method erases boards from the map, a Board reference
// stays valid while the lock is released.
BoardCache::Board& BoardCache::BoardOf(const std::string& gameId, const std::string& boardId) {
    return m_boards[std::make_pair(gameId, boardId)];
}

std::shared_ptr<RankIndex> BoardCache::Index(const std::string& gameId, const std::string& boardId,
                                             const BuildIndex& build) {
    std::unique_lock lock(m_mutex);
    Board& board = BoardOf(gameId, boardId);
    // Three states: built, being built by another caller (index set, built false), and absent. The
    // loop looks again after each wake, because a failed build resets the index, and then one of
    // the waiters becomes the builder.
    for (;;) {
        if (board.index && board.built)
            return board.index;
        if (!board.index)
            break;
        m_built.wait(lock);
    }
    auto index = std::make_shared<RankIndex>();
    // Published before it is built, so that later callers wait instead of building a second one,
    // and ApplyScore can already offer changes to it.
    board.index = index;
    lock.unlock();
    try {
        build(*index);
    } catch (...) {
        // The lock is needed again before the board is touched; waiters must be woken on failure
        // too, or they would wait forever.
        lock.lock();
        board.index.reset();  // the next caller tries again
        m_built.notify_all();
        throw;
    }
    lock.lock();
    board.built = true;
    m_built.notify_all();
    return index;
}

std::shared_ptr<RankIndex> BoardCache::FindIndex(const std::string& gameId,
                                                 const std::string& boardId) {
    std::lock_guard lock(m_mutex);
    auto it = m_boards.find(std::make_pair(gameId, boardId));
    // Uses find and not BoardOf, so asking about an unknown board does not create it. An index
    // still being built counts as none.
    if (it == m_boards.end() || !it->second.built)
        return nullptr;
    return it->second.index;
}

void BoardCache::MarkChanged(Board& board, int64_t playerId,
                             const std::optional<std::string>& customData) {
    // Dropping all rows loses their changedAt marks as well, so clearedAt takes over: it turns
    // away every load that began before this point. A player already held needs no new room and
    // clears nothing.
    if (board.details.size() >= MAX_DETAILS && !board.details.count(playerId)) {
        board.details.clear();
        board.clearedAt = ++board.detailGeneration;
    }
    // The entry is made even for a player without held texts, as the mark has to stop a load
    // already under way. A default `until` is never later than now, so Details reads that row
    // again.
    HeldDetails& held = board.details[playerId];
    held.changedAt = ++board.detailGeneration;
    if (customData && held.until != Clock::time_point{})
        held.value.customData = *customData;  // name and avatar stay
    else
        held.until = {};
}

std::vector<RowDetails> BoardCache::Details(const std::string& gameId, const std::string& boardId,
                                            const std::vector<int64_t>& players,
                                            const LoadDetails& load) {
    std::vector<RowDetails> out(players.size());
    // Holds positions in `players`, not ids, so loaded rows go back to their places in the order
    // asked for.
    std::vector<size_t> missing;
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        Board& board = BoardOf(gameId, boardId);
        const auto now = Clock::now();
        for (size_t i = 0; i < players.size(); ++i) {
            auto it = board.details.find(players[i]);
            if (it != board.details.end() && it->second.until > now)
                out[i] = it->second.value;
            else
                missing.push_back(i);
        }
        // Taken under the same lock as the lookup; anything counted after it may be newer than
        // what `load` reads.
        generation = board.detailGeneration;
    }
    if (missing.empty())
        return out;
    std::vector<int64_t> ids;
    ids.reserve(missing.size());
    for (size_t i : missing)
        ids.push_back(players[i]);
    std::vector<RowDetails> loaded = load(ids);
    // Guards the indexing below when `load` returns fewer rows than asked; the rest stay empty.
    loaded.resize(ids.size());
    for (size_t k = 0; k < missing.size(); ++k)
        out[missing[k]] = loaded[k];
    std::lock_guard lock(m_mutex);
    Board& board = BoardOf(gameId, boardId);
    // Every row was dropped since the lookup, so there are no marks left to compare with and
    // nothing may be kept.
    if (generation < board.clearedAt)
        return out;
    // With 199,990 rows held and 20 missing, the limit of 200,000 would be passed: the map is
    // emptied and these rows are only returned.
    if (board.details.size() + missing.size() > MAX_DETAILS) {
        board.details.clear();
        board.clearedAt = ++board.detailGeneration;
        return out;
    }
    const auto until = Clock::now() + MAX_AGE;
    for (size_t k = 0; k < missing.size(); ++k) {
        HeldDetails& held = board.details[ids[k]];
        // If the load began at generation 7 and a change marked this row 8, the row is skipped,
        // while rows marked 7 or lower are kept.
        if (held.changedAt > generation)
            continue;  // changed while it was read
        held.value = loaded[k];
        held.until = until;
    }
    return out;
}

std::string BoardCache::TopText(const std::string& gameId, const std::string& boardId,
                                const std::string& origin, int rows,
                                const std::function<std::string()>& make) {
    const auto key = std::make_pair(origin, rows);
    TopMemo memo;
    {
        std::lock_guard lock(m_mutex);
        Board& board = BoardOf(gameId, boardId);
        if (!board.index || rows < 0 || static_cast<size_t>(rows) > board.index->WatchedRows())
            memo.until = {};  // not kept: changes further down are not counted
        else
            memo.until = Clock::now() + MAX_AGE;
        memo.topVersion = board.index ? board.index->TopVersion() : 0;
        memo.textGeneration = board.textGeneration;
        auto it = board.texts.find(key);
        if (it != board.texts.end() && it->second.topVersion == memo.topVersion &&
            it->second.textGeneration == memo.textGeneration && it->second.until > Clock::now())
            return it->second.text;
    }
    // Versions read before the text is made: a change meanwhile makes the
    // kept text look old at once.
    memo.text = make();
    // With 16 texts held, a new origin and row count gets its text made on each call and not kept,
    // while a pair already held can still be refreshed.
    std::lock_guard lock(m_mutex);
    Board& board = BoardOf(gameId, boardId);
    if (memo.until != Clock::time_point{} &&
        (board.texts.size() < MAX_TEXTS || board.texts.count(key)))
        board.texts[key] = memo;
    return memo.text;
}

std::shared_ptr<const Circles> BoardCache::CirclesOf(int64_t playerId,
                                                     const std::function<Circles()>& load) {
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_circles.find(playerId);
        if (it != m_circles.end() && it->second.until > Clock::now())
            return it->second.value;
        generation = m_circleGeneration;
    }
    auto circles = std::make_shared<const Circles>(load());
    std::lock_guard lock(m_mutex);
    // ForgetCircles ran during the load if the numbers differ; the circles may then predate the
    // change, so only this caller gets them.
    if (generation == m_circleGeneration) {
        if (m_circles.size() >= MAX_CIRCLES)
            m_circles.clear();
        m_circles[playerId] = {circles, Clock::now() + MAX_AGE};
    }
    return circles;
}

RankChange BoardCache::ApplyScore(const std::string& gameId, const std::string& boardId,
                                  const RankKey& key,
                                  const std::optional<std::string>& customData) {
    // The pointer is copied so that the index stays alive and Offer can run after m_mutex is
    // released.
    std::shared_ptr<RankIndex> index;
    {
        std::lock_guard lock(m_mutex);
        Board& board = BoardOf(gameId, boardId);
        MarkChanged(board, key.playerId, customData);
        index = board.index;
    }
    // A board still being built takes the change into its rebuild's journal.
    if (!index)
        return {};
    // A row in the top counts up the index's top version by itself.
    return index->Offer(key);
}

size_t BoardCache::IndexedRows() {
    std::lock_guard lock(m_mutex);
    size_t total = 0;
    // Indexes still being built are left out, as their rows are not complete yet.
    for (const auto& [id, board] : m_boards)
        if (board.index && board.built)
            total += board.index->Size();
    return total;
}

size_t BoardCache::IndexBytes() {
    std::lock_guard lock(m_mutex);
    size_t total = 0;
    for (const auto& [id, board] : m_boards)
        if (board.index && board.built)
            total += board.index->MemoryBytes();
    return total;
}

void BoardCache::ForgetPlayer(int64_t playerId) {
    std::lock_guard lock(m_mutex);
    for (auto& [id, board] : m_boards) {
        // Makes the kept top texts old on each board, since the name or avatar may be part of
        // them; passing no custom data below forces the row's details to be read again.
        ++board.textGeneration;
        MarkChanged(board, playerId, std::nullopt);
    }
}

void BoardCache::ForgetBoards() {
    std::lock_guard lock(m_mutex);
    for (auto& [id, board] : m_boards) {
        // Clearing the maps alone would not be enough: a load or a text begun earlier could put
        // old names back. The moved numbers keep those from being reused.
        board.clearedAt = ++board.detailGeneration;
        ++board.textGeneration;
        board.details.clear();
        board.texts.clear();
    }
}

void BoardCache::ForgetCircles() {
    std::lock_guard lock(m_mutex);
    ++m_circleGeneration;
    m_circles.clear();
}

}  // namespace devserver::social
