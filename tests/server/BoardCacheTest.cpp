// The texts beside a board's rows in memory: a new best of one player
// leaves the texts of the others kept, even while a read of them runs, and
// a read that began before a player's change never keeps what it read.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "server/social/BoardCache.h"

namespace {

using devserver::social::BoardCache;
using devserver::social::RankKey;
using devserver::social::RowDetails;

constexpr const char* CACHE_GAME = "g";
constexpr const char* CACHE_BOARD = "b";

class BoardCacheTest : public ::testing::Test {
protected:
    // Details of `players`, counting the rows read from the store; `during`
    // runs while the read is under way.
    std::vector<RowDetails> Read(const std::vector<int64_t>& players,
                                 const std::function<void()>& during = {}) {
        return cache.Details(CACHE_GAME, CACHE_BOARD, players, [&](const std::vector<int64_t>& missing) {
            loads += static_cast<int>(missing.size());
            std::vector<RowDetails> out;
            for (int64_t id : missing)
                out.push_back({"name-" + std::to_string(id), stored[id], 0});
            if (during)
                during();
            return out;
        });
    }
    void Best(int64_t player, std::optional<std::string> custom) {
        cache.ApplyScore(CACHE_GAME, CACHE_BOARD, RankKey{++score, 0, player}, custom);
    }

    BoardCache cache;
    std::map<int64_t, std::string> stored{{1, "a"}, {2, "b"}, {3, "c"}};
    int loads = 0;
    int64_t score = 0;
};

TEST_F(BoardCacheTest, ANewBestOfOnePlayerDuringAReadKeepsTheOthersRows) {
    // On a hot board new bests land while every read runs.
    Read({1, 2, 3}, [&] { Best(3, std::nullopt); });
    EXPECT_EQ(loads, 3);
    Read({1, 2});
    EXPECT_EQ(loads, 3) << "rows 1 and 2 were read again";
}

TEST_F(BoardCacheTest, AReadBegunBeforeAChangeOfItsRowIsUsedOnceButNotKept) {
    struct Case {
        const char* name;
        int64_t player;
        std::optional<std::string> custom;  // what the change tells of the row
    };
    for (const Case& c : {Case{"custom data told", 1, std::string("new")},
                          Case{"custom data unknown", 2, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        loads = 0;
        stored[c.player] = "old";
        const auto first = Read({c.player}, [&] {
            stored[c.player] = "new";
            Best(c.player, c.custom);
        });
        EXPECT_EQ(first[0].customData, "old");
        EXPECT_EQ(Read({c.player})[0].customData, "new");
        EXPECT_EQ(loads, 2);
    }
}

TEST_F(BoardCacheTest, KnownCustomDataReplacesTheKeptOneAndUnknownDropsIt) {
    Read({1, 2});
    Best(1, std::string("told"));
    Best(2, std::nullopt);
    stored[2] = "read again";
    const auto rows = Read({1, 2});
    EXPECT_EQ(rows[0].customData, "told");
    EXPECT_EQ(rows[0].displayName, "name-1");
    EXPECT_EQ(rows[1].customData, "read again");
    EXPECT_EQ(loads, 3);
}

TEST_F(BoardCacheTest, ForgettingEveryBoardDuringAReadKeepsNothingOfIt) {
    Read({1, 2}, [&] {
        stored[1] = "renamed";
        cache.ForgetBoards();
    });
    EXPECT_EQ(Read({1})[0].customData, "renamed");
    EXPECT_EQ(loads, 3);
}

}  // namespace
