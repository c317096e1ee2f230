// The rank index against a brute-force count: random bests, corrections
// and removals with many ties, on boards big enough to split and empty
// blocks; rebuilds that meet changes made while they scan.
#include "server/social/RankIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

using devserver::social::Ahead;
using devserver::social::RankIndex;
using devserver::social::RankKey;

// What the index should hold: every player's row, ranked by counting.
struct Reference {
    std::map<int64_t, RankKey> rows;

    int64_t RankOf(int64_t player) const {
        auto it = rows.find(player);
        if (it == rows.end())
            return 0;
        return RankFor(it->second);
    }
    int64_t RankFor(const RankKey& key) const {
        int64_t ahead = 0;
        for (const auto& [id, row] : rows)
            if (id != key.playerId && Ahead(row, key))
                ++ahead;
        return ahead + 1;
    }
    std::vector<RankKey> Sorted() const {
        std::vector<RankKey> out;
        for (const auto& [id, row] : rows)
            out.push_back(row);
        std::sort(out.begin(), out.end(), Ahead);
        return out;
    }
};

void ExpectSame(const RankIndex& index, const Reference& ref, std::mt19937_64& random,
                int64_t players) {
    ASSERT_EQ(index.Size(), ref.rows.size());
    const std::vector<RankKey> all = ref.Sorted();
    EXPECT_EQ(index.Top(all.size() + 5), all);
    EXPECT_EQ(index.Top(7),
              std::vector<RankKey>(all.begin(), all.begin() + std::min<size_t>(7, all.size())));
    std::uniform_int_distribution<int64_t> player(1, players);
    for (int probe = 0; probe < 50; ++probe) {
        const int64_t id = player(random);
        ASSERT_EQ(index.RankOf(id), ref.RankOf(id)) << "player " << id;
        const RankKey maybe{static_cast<int64_t>(random() % 20), static_cast<int64_t>(random() % 5),
                            id};
        ASSERT_EQ(index.RankFor(maybe), ref.RankFor(maybe)) << "player " << id;
    }
    // Ranks of a circle: best first, each with its own rank.
    std::vector<int64_t> circle;
    for (int i = 0; i < 12; ++i)
        circle.push_back(player(random));
    auto ranked = index.RanksOf(circle);
    for (size_t i = 0; i < ranked.size(); ++i) {
        EXPECT_EQ(ranked[i].first, ref.RankOf(ranked[i].second.playerId));
        if (i > 0) {
            EXPECT_LT(ranked[i - 1].first, ranked[i].first);
        }
    }
}

struct Mix {
    const char* name;
    int64_t players;
    int operations;
    int scores;  // few distinct scores and times make many ties
};

class RankIndexMix : public ::testing::TestWithParam<Mix> {};

TEST_P(RankIndexMix, RanksMatchACountOfTheRowsAhead) {
    const Mix mix = GetParam();
    std::mt19937_64 random(1234);
    RankIndex index(10);
    Reference ref;
    std::uniform_int_distribution<int64_t> player(1, mix.players);
    uint64_t lastTop = index.TopVersion();
    for (int op = 0; op < mix.operations; ++op) {
        const int64_t id = player(random);
        const RankKey key{static_cast<int64_t>(random() % static_cast<uint64_t>(mix.scores)),
                          static_cast<int64_t>(random() % 5), id};
        const std::vector<RankKey> topBefore = index.Top(10);
        const int kind = static_cast<int>(random() % 10);
        if (kind < 7) {
            const bool better = !ref.rows.count(id) || ref.rows[id].score < key.score;
            EXPECT_EQ(index.Offer(key).changed, better);
            if (better)
                ref.rows[id] = key;
        } else if (kind < 9) {
            index.Set(key);
            ref.rows[id] = key;
        } else {
            EXPECT_EQ(index.Remove(id).changed, ref.rows.erase(id) == 1);
        }
        // The top version moves exactly when the first ten rows may have.
        if (index.Top(10) != topBefore) {
            EXPECT_NE(index.TopVersion(), lastTop) << "operation " << op;
        }
        lastTop = index.TopVersion();
        if (op % (mix.operations / 8) == 0)
            ExpectSame(index, ref, random, mix.players);
    }
    ExpectSame(index, ref, random, mix.players);
    // Taking every row off empties the board and leaves it usable.
    for (int64_t id = 1; id <= mix.players; ++id)
        index.Remove(id);
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.RankOf(1), 0);
    EXPECT_EQ(index.RankFor({5, 0, 1}), 1);
    index.Offer({5, 0, 1});
    EXPECT_EQ(index.RankOf(1), 1);
}

INSTANTIATE_TEST_SUITE_P(Boards, RankIndexMix,
                         ::testing::Values(Mix{"tiny", 3, 300, 3}, Mix{"ties", 400, 6000, 4},
                                           Mix{"splits", 5000, 30000, 1000000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RankIndex, RebuildKeepsChangesMadeWhileItScans) {
    RankIndex index;
    std::vector<RankKey> stored;
    for (int64_t id = 1; id <= 3000; ++id)
        stored.push_back({id % 97, id % 3, id});
    std::sort(stored.begin(), stored.end(), Ahead);
    index.Rebuild([&] {
        // A report committed and applied while the rows are being read:
        // the scan has player 5's old row, and twice player 6 (read before
        // and after the best moved), and misses player 7's new row.
        index.Offer({1000, 9, 5});
        std::vector<RankKey> seen = stored;
        seen.push_back({999, 9, 6});
        std::sort(seen.begin(), seen.end(), Ahead);
        index.Offer({998, 9, 7});
        return seen;
    });
    EXPECT_EQ(index.Size(), 3000u);
    EXPECT_EQ(index.RankOf(5), 1);
    EXPECT_EQ(index.RankOf(6), 2);
    EXPECT_EQ(index.RankOf(7), 3);
    EXPECT_EQ(index.Find(6)->score, 999);
    // A scan that answers rows out of order still gives a board in order.
    index.Rebuild([] { return std::vector<RankKey>{{1, 0, 1}, {3, 0, 2}, {2, 0, 3}}; });
    EXPECT_EQ(index.Top(3), (std::vector<RankKey>{{3, 0, 2}, {2, 0, 3}, {1, 0, 1}}));
}

// A scan in several reads of a busy board: many players met two or three
// times. The build keeps each player's best row (the first of equal
// scores), and the table it fills takes later changes like any other.
TEST(RankIndex, RebuildFromRowsThatRepeatPlayersKeepsEachBestOnceAndTakesChanges) {
    std::mt19937_64 random(11);
    constexpr int64_t PLAYERS = 5000;
    std::vector<RankKey> rows;
    Reference ref;
    for (int64_t id = 1; id <= PLAYERS; ++id) {
        const int times = 1 + static_cast<int>(random() % 3);
        for (int t = 0; t < times; ++t) {
            const RankKey row{static_cast<int64_t>(random() % 40), static_cast<int64_t>(random() % 4),
                              id};
            rows.push_back(row);
        }
    }
    std::shuffle(rows.begin(), rows.end(), random);
    for (const RankKey& row : rows) {
        auto it = ref.rows.find(row.playerId);
        if (it == ref.rows.end() || it->second.score < row.score)
            ref.rows[row.playerId] = row;
    }
    RankIndex index;
    index.Rebuild([&] { return rows; });
    ExpectSame(index, ref, random, PLAYERS);
    for (int i = 0; i < 3000; ++i) {
        const int64_t id = static_cast<int64_t>(random() % PLAYERS) + 1;
        if (i % 5 == 0) {
            index.Remove(id);
            ref.rows.erase(id);
        } else {
            const RankKey row{static_cast<int64_t>(random() % 60), 10 + i, id};
            index.Set(row);
            ref.rows[id] = row;
        }
    }
    ExpectSame(index, ref, random, PLAYERS);
}

TEST(RankIndex, TiesRankByEarlierTimeThenLowerPlayerId) {
    RankIndex index;
    index.Offer({50, 20, 3});
    index.Offer({50, 10, 9});
    index.Offer({50, 20, 2});
    index.Offer({60, 30, 8});
    EXPECT_EQ(index.Top(4),
              (std::vector<RankKey>{{60, 30, 8}, {50, 10, 9}, {50, 20, 2}, {50, 20, 3}}));
    // A repeat of the same best, or a lower one, changes nothing.
    EXPECT_FALSE(index.Offer({50, 5, 3}).changed);
    EXPECT_FALSE(index.Offer({40, 5, 3}).changed);
    EXPECT_EQ(index.RankOf(3), 4);
}

TEST(RankIndex, HoldsABigBoardInUnderOneHundredBytesPerPlayer) {
    RankIndex index;
    std::vector<RankKey> keys;
    const int64_t players = 300000;
    keys.reserve(players);
    for (int64_t id = 1; id <= players; ++id)
        keys.push_back({(id * 7919) % 150000, id % 1000, id});
    std::sort(keys.begin(), keys.end(), Ahead);
    index.Rebuild([&] { return keys; });
    EXPECT_LT(index.MemoryBytes() / players, 100u);
    // A run of new bests splits blocks; the bytes stay in bounds.
    std::mt19937_64 random(7);
    for (int i = 0; i < 60000; ++i) {
        const int64_t id = static_cast<int64_t>(random() % players) + 1;
        index.Offer({150000 + static_cast<int64_t>(random() % 150000), 2000 + i, id});
    }
    EXPECT_LT(index.MemoryBytes() / players, 100u);
    EXPECT_EQ(index.Size(), static_cast<size_t>(players));
}

}  // namespace
