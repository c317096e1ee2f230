// Report keys live in a ring of tables emptied whole by the pruner: a key
// is found for its whole month whenever the pruner runs, and every key of a
// player who stopped is gone a few spans later, with no row deleted alone.
#include <atomic>

#include "SocialFixture.h"
#include "server/ServiceLimits.h"
#include "server/social/ReportLog.h"
#include "server/social/SocialPruner.h"

namespace testsupport {
namespace {

using devserver::social::ReportLog;
constexpr int64_t SECONDS_PER_HOUR = 3600;
constexpr int64_t SECONDS_PER_DAY = 24 * SECONDS_PER_HOUR;

int64_t StoredReportKeys(devserver::Database& db) {
    return db.With([](devserver::Connection& c) {
        int64_t n = 0;
        for (const std::string& table : ReportLog::RING.Tables())
            n += c.Query("SELECT COUNT(*) FROM " + table).Int(0, 0);
        return n;
    });
}

TEST_P(SocialTest, EveryReportKeyIsFoundForItsMonthWhileThePrunerEmptiesTablesAndAllGoLater) {
    // Not on a span's edge, so that keys are made on both sides of several.
    const int64_t start = 2'000'000'000 + 5 * SECONDS_PER_HOUR;
    auto now = std::make_shared<std::atomic<int64_t>>(start);
    devserver::ServiceLimits limits;
    limits.clock = [now] { return now->load(); };
    // The service's own pruner keeps the same time.
    RestartWith([&](devserver::Options& o) { o.limits.clock = limits.clock; });
    ASSERT_TRUE(failure.empty()) << failure;
    devserver::Database& db = service->Context().db;
    const int64_t players[] = {std::stoll(IdOf(Guest("ring-a", "A"))), std::stoll(IdOf(Guest("ring-b", "B")))};
    devserver::social::SocialPruner pruner(db, limits);

    // A key each player makes every half day for 40 days; the pruner runs
    // every half day too, and after each round every key younger than its
    // month answers, and no older one does.
    struct Made {
        int64_t player;
        std::string key;
        int64_t at;
    };
    std::vector<Made> made;
    for (int step = 0; step < 80; ++step) {
        *now = start + step * 12 * SECONDS_PER_HOUR;
        for (int64_t player : players) {
            made.push_back({player, "k" + std::to_string(step), *now});
            db.Transaction([&](devserver::Connection& c) {
                ReportLog::Store(c, player, made.back().key, {{"step", step}}, *now);
            });
        }
        pruner.PruneOnce();
        for (const Made& m : made) {
            const auto found =
                db.With([&](devserver::Connection& c) { return ReportLog::Find(c, m.player, m.key, *now); });
            if (*now - m.at < ReportLog::KEEP_SECONDS) {
                ASSERT_TRUE(found) << m.key << " made " << (*now - m.at) / SECONDS_PER_HOUR << " h ago";
                EXPECT_EQ((*found)["step"], std::stoi(m.key.substr(1)));
            } else {
                EXPECT_FALSE(found) << m.key << " made " << (*now - m.at) / SECONDS_PER_HOUR << " h ago";
            }
        }
    }
    // Both players stop: four spans later the pruner has emptied every table.
    const int64_t stopped = *now;
    ASSERT_GT(StoredReportKeys(db), 0);
    while (*now < stopped + ReportLog::RING.Slots() * ReportLog::RING.SpanSeconds() + SECONDS_PER_DAY) {
        *now += 12 * SECONDS_PER_HOUR;
        pruner.PruneOnce();
    }
    EXPECT_EQ(StoredReportKeys(db), 0);
}

}  // namespace
}  // namespace testsupport
