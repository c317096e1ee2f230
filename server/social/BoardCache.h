// What the leaderboard screen reads on every visit, kept in memory: each
// board in rank order and each player's friends and guild mates. Writers in
// this service drop what they change. When other services write the same
// database, each read names the versions the database holds now (its
// stamp) and a copy made at other versions is not used; without a stamp a
// copy ages out after MAX_AGE.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/db/SharedVersions.h"

namespace devserver::social {

// One player's row of a board.
struct BoardEntry {
    int64_t playerId = 0;
    int64_t score = 0;
    int64_t updatedAt = 0;
    std::string customData;
    std::string displayName;
    int avatarId = 0;
};

// The players whose rows join a player's own in the friends and guild lists.
struct Circles {
    std::vector<int64_t> friends;
    std::vector<int64_t> mates;
};

// A whole board in rank order; never changed once shared, except for the
// JSON texts made from it, which are kept on first use.
struct BoardSnapshot {
    std::vector<BoardEntry> entries;
    std::unordered_map<int64_t, size_t> indexOf;  // player id -> position in entries

    // The JSON text of the first `rows` entries as seen from `origin`, made
    // by `make` the first time and kept with the snapshot.
    std::string TopText(const std::string& origin, int rows,
                        const std::function<std::string()>& make) const;

    // The same for the text of a player's circles, while they stay `circles`.
    std::string CircleText(int64_t playerId, const std::shared_ptr<const Circles>& circles,
                           const std::string& origin, int rows,
                           const std::function<std::string()>& make) const;

private:
    static constexpr size_t MAX_TEXTS = 16;
    static constexpr size_t MAX_CIRCLE_TEXTS = 10000;
    struct CircleMemo {
        std::shared_ptr<const Circles> circles;
        std::string origin;
        int rows = 0;
        std::string text;
    };
    mutable std::mutex m_textMutex;
    mutable std::map<std::pair<std::string, int>, std::string> m_texts;
    mutable std::unordered_map<int64_t, CircleMemo> m_circleTexts;
};

class BoardCache {
public:
    static constexpr std::chrono::seconds MAX_AGE{2};
    static constexpr size_t MAX_CIRCLES = 100000;

    // The board, filled in by `load` when it is missing, too old, or made
    // at another `stamp` than the one given (read before `load` runs).
    std::shared_ptr<const BoardSnapshot> Board(const std::string& gameId,
                                               const std::string& boardId,
                                               const std::function<void(BoardSnapshot&)>& load,
                                               const std::string& stamp = {});
    // The player's circles, made by `load` when missing, too old or of
    // another stamp.
    std::shared_ptr<const Circles> CirclesOf(int64_t playerId,
                                             const std::function<Circles()>& load,
                                             const std::string& stamp = {});
    // Rows of every board held now.
    size_t Entries();

    // After a score changed on one board.
    void ForgetBoard(const std::string& gameId, const std::string& boardId);
    // After a name or an avatar changed: they show on every board.
    void ForgetBoards();
    // After a friendship or a guild membership changed.
    void ForgetCircles();
    // Runs a transaction of `db` that may change who is whose friend or
    // mate; the cached circles go once it has ended, whatever its outcome.
    template <typename Db, typename F>
    auto ChangingCircles(Db& db, F&& work) {
        struct Forget {
            BoardCache& boards;
            ~Forget() { boards.ForgetCircles(); }
        } forget{*this};
        return db.Transaction([&](Connection& c) {
            if (db.SharedWithOthers())
                SharedVersions::Bump(c, CIRCLES_VERSION);
            return work(c);
        });
    }

    // Names of the shared versions that stamp the copies (SharedVersions):
    // one per board, one for every name and avatar, one for all circles.
    static std::string BoardVersion(const std::string& gameId, const std::string& boardId) {
        return "board:" + gameId + ":" + boardId;
    }
    static constexpr const char* NAMES_VERSION = "names";
    static constexpr const char* CIRCLES_VERSION = "circles";

private:
    using Clock = std::chrono::steady_clock;
    template <typename T>
    struct Held {
        std::shared_ptr<const T> value;
        Clock::time_point until;
        std::string stamp;
        bool Fresh(const std::string& wanted) const {
            return wanted.empty() ? until > Clock::now() : stamp == wanted;
        }
    };

    // Every Forget counts up its generation; a copy loaded while one ran
    // may predate the write and is used once but not kept.
    std::mutex m_mutex;
    uint64_t m_boardGeneration = 0;
    uint64_t m_circleGeneration = 0;
    std::map<std::pair<std::string, std::string>, Held<BoardSnapshot>> m_boards;
    std::unordered_map<int64_t, Held<Circles>> m_circles;
};

}  // namespace devserver::social
