// The newest chat messages of each game as this service last read them: the
// polls that one message wakes take it from here, so the database is asked
// once per message and service, not once per woken poll.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/db/Rows.h"

namespace devserver::social {

class MessageTail {
public:
    // Messages kept per game.
    static constexpr size_t KEEP = 2000;
    // The stored messages of `game` after `afterId`, by id (column 0),
    // at most `limit` of them.
    using Fetch = std::function<Rows(const std::string& game, int64_t afterId, int64_t limit)>;

    explicit MessageTail(Fetch fetch) : m_fetch(std::move(fetch)) {}

    // The rows of `game` after `afterId`, once every message up to `upTo`
    // was read; nothing when the tail does not reach back to `afterId`
    // (the caller reads the database itself).
    std::optional<std::vector<Rows::Row>> After(const std::string& game, int64_t afterId,
                                                int64_t upTo);

private:
    static constexpr int64_t FETCH_LIMIT = 500;
    struct Tail {
        int64_t floor = 0;  // every message after it and up to `last` is held
        int64_t last = 0;
        std::deque<std::pair<int64_t, Rows::Row>> rows;
    };

    Fetch m_fetch;
    std::mutex m_mutex;  // held while reading: the other woken polls wait for that read
    std::map<std::string, Tail> m_games;
};

}  // namespace devserver::social
