// What the leaderboard screen reads on every visit, kept in memory: each
// board's rank index (kept exact on every change, never reloaded whole), the
// texts shown beside the ranks (names, avatars, custom data) and the JSON of
// the top rows, and each player's friends and guild mates. The texts and the
// circles also age out after MAX_AGE, so that writes of another service on
// the same database show soon; rank changes of another service come in
// through ApplyScore and RankIndex.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/db/Database.h"
#include "server/db/SharedVersions.h"
#include "server/social/BoardVersions.h"
#include "server/social/RankIndex.h"

namespace devserver::social {

// What a row shows of a player besides rank and score.
struct RowDetails {
    std::string displayName;
    std::string customData;
    int avatarId = 0;
};

// The players whose rows join a player's own in the friends and guild lists.
struct Circles {
    std::vector<int64_t> friends;
    std::vector<int64_t> mates;
};

class BoardCache {
public:
    static constexpr std::chrono::seconds MAX_AGE{2};
    static constexpr size_t MAX_CIRCLES = 100000;
    static constexpr size_t MAX_DETAILS = 200000;  // per board
    static constexpr size_t MAX_TEXTS = 16;        // per board; origins come from Host headers

    using BuildIndex = std::function<void(RankIndex&)>;
    // Details of each of `players`, in their order (one read for them all).
    using LoadDetails = std::function<std::vector<RowDetails>(const std::vector<int64_t>& players)>;

    // The board's rank index, built by `build` the first time it is asked
    // for (other callers wait for it).
    std::shared_ptr<RankIndex> Index(const std::string& gameId, const std::string& boardId,
                                     const BuildIndex& build);
    // The board's index when it has been built, else null.
    std::shared_ptr<RankIndex> FindIndex(const std::string& gameId, const std::string& boardId);

    // Row details of each of `players` on the board, made by `load` when
    // missing or too old.
    std::vector<RowDetails> Details(const std::string& gameId, const std::string& boardId,
                                    const std::vector<int64_t>& players, const LoadDetails& load);

    // The JSON text of the board's first `rows` rows as seen from `origin`,
    // made by `make` and kept while those rows and their texts stay as they are.
    std::string TopText(const std::string& gameId, const std::string& boardId,
                        const std::string& origin, int rows,
                        const std::function<std::string()>& make);

    // The player's circles, made by `load` when missing or too old.
    std::shared_ptr<const Circles> CirclesOf(int64_t playerId,
                                             const std::function<Circles()>& load);

    // A player's new best on a board, from this service or another one:
    // moves the rank and gives the row its new custom data, or drops the
    // row's texts when the custom data is not known.
    RankChange ApplyScore(const std::string& gameId, const std::string& boardId, const RankKey& key,
                          const std::optional<std::string>& customData = std::nullopt);
    // Rows in every built rank index, and the bytes those indexes hold.
    size_t IndexedRows();
    size_t IndexBytes();
    // After a player's name or avatar changed: they show on every board.
    void ForgetPlayer(int64_t playerId);
    // After names or avatars changed that are not known one by one.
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
            // Other services drop their circles when they see it move.
            if (db.SharedWithOthers())
                SharedVersions::Bump(c, CIRCLES_VERSION);
            return work(c);
        });
    }

private:
    using Clock = std::chrono::steady_clock;
    template <typename T>
    struct Held {
        T value;
        Clock::time_point until;
    };
    // A row's texts, or (until in the past) a mark that they changed at
    // `changedAt`: a load begun before that may not keep what it read.
    struct HeldDetails {
        RowDetails value;
        Clock::time_point until;
        uint64_t changedAt = 0;
    };
    struct TopMemo {
        uint64_t topVersion = 0;
        uint64_t textGeneration = 0;
        Clock::time_point until;
        std::string text;
    };
    struct Board {
        std::shared_ptr<RankIndex> index;
        bool built = false;
        // Every change of a row's texts counts up detailGeneration and marks
        // that row with it; details loaded while it ran may predate the write
        // and are used once but not kept. A change of one row leaves the loads
        // of the others alone, so a hot board still keeps its texts. Dropping
        // every row at once (forgotten, or the map full) moves clearedAt.
        // Forgets that can change the top rows' texts count up textGeneration.
        uint64_t detailGeneration = 0;
        uint64_t clearedAt = 0;
        uint64_t textGeneration = 0;
        std::unordered_map<int64_t, HeldDetails> details;
        std::map<std::pair<std::string, int>, TopMemo> texts;
    };

    Board& BoardOf(const std::string& gameId, const std::string& boardId);  // under m_mutex
    // Marks the player's texts changed, keeping `customData` when known;
    // under m_mutex.
    static void MarkChanged(Board& board, int64_t playerId,
                            const std::optional<std::string>& customData);

    std::mutex m_mutex;
    std::condition_variable m_built;
    std::map<std::pair<std::string, std::string>, Board> m_boards;
    uint64_t m_circleGeneration = 0;
    std::unordered_map<int64_t, Held<std::shared_ptr<const Circles>>> m_circles;
};

}  // namespace devserver::social
