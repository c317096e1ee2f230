// What the social tables keep only for a time goes in the pruner's rounds,
// for players who never come back too, and what is still in its time stays.
#include "SocialFixture.h"
#include "server/ServiceLimits.h"
#include "server/social/Guilds.h"
#include "server/social/SocialPruner.h"

namespace testsupport {
namespace {

constexpr int64_t NOW = 2000000000;
constexpr int64_t DAY = 24 * 3600;

TEST_P(SocialTest, ThePrunerDeletesRowsPastTheirTimeForPlayersWhoStopped) {
    devserver::Database& db = service->Context().db;
    devserver::ServiceLimits limits;
    limits.chatRetention = std::chrono::hours(24 * 10);
    limits.clock = [] { return NOW; };
    // One player who stopped long ago, one still playing.
    const int64_t gone = std::stoll(IdOf(Guest("pruned-gone", "Gone")));
    const int64_t here = std::stoll(IdOf(Guest("pruned-here", "Here")));
    struct Case {
        const char* table;
        int64_t keep;  // seconds a row stays
        std::string insert;  // $1 the player, $2 a key, $3 the row's age
    };
    const std::vector<Case> cases{
        {"page_guild_exp_keys", devserver::social::Guilds::EXP_KEY_KEEP_SECONDS,
         "INSERT INTO page_guild_exp_keys (player_id, add_key, created_at) VALUES ($1, $2, $3)"},
        {"page_messages", 10 * DAY,
         "INSERT INTO page_messages (game_id, placement, channel_id, sender_id, body, "
         "created_at) VALUES ('social-game', 0, 'general', $1, $2, $3)"},
    };
    db.With([&](devserver::Connection& c) {
        for (const Case& k : cases) {
            c.Query(k.insert, {gone, std::string("past"), NOW - k.keep - 1});
            c.Query(k.insert, {here, std::string("within"), NOW - k.keep + DAY});
        }
    });
    devserver::social::SocialPruner pruner(db, limits);
    EXPECT_EQ(pruner.PruneOnce(), static_cast<int64_t>(cases.size()));
    for (const Case& k : cases) {
        auto left = db.With([&](devserver::Connection& c) {
            return c.Query(std::string("SELECT COUNT(*) FROM ") + k.table +
                           " WHERE created_at < $1 AND " +
                           (std::string(k.table) == "page_messages" ? "sender_id" : "player_id") +
                           " = $2",
                           {NOW - k.keep, gone});
        });
        EXPECT_EQ(left.Int(0, 0), 0) << k.table;
        auto kept = db.With([&](devserver::Connection& c) {
            return c.Query(std::string("SELECT COUNT(*) FROM ") + k.table + " WHERE created_at = $1",
                           {NOW - k.keep + DAY});
        });
        EXPECT_EQ(kept.Int(0, 0), 1) << k.table;
    }
    EXPECT_EQ(pruner.PruneOnce(), 0);
}

}  // namespace
}  // namespace testsupport
