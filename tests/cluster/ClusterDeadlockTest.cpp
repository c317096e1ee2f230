// Two services report for the same players at once, as a resend or a second
// device does: every transaction that touches scores and versions takes its
// locks in one order, so PostgreSQL never finds a deadlock between them.
#include <signal.h>

#include <atomic>
#include <thread>

#include "ClusterFixture.h"
#include "server/db/Database.h"

namespace clustertest {
namespace {

using namespace std::chrono_literals;

class ClusterDeadlock : public ClusterTest {
protected:
    void SetUp() override { StartCluster(2); }

    // Deadlocks PostgreSQL counted so far. A backend hands its counts over
    // when it ends at the latest, so this is read once the services' sessions
    // have ended.
    int64_t Deadlocks() {
        auto db = devserver::Database::Open(postgres->Url(), 1);
        return db->With([](devserver::Connection& c) {
            return c
                .Query("SELECT COALESCE(SUM(deadlocks), 0)::bigint FROM pg_stat_database")
                .Int(0, 0);
        });
    }

    // Waits until no session but the caller's is open on the database.
    bool SessionsEnded() {
        auto db = devserver::Database::Open(postgres->Url(), 1);
        for (int i = 0; i < 200; ++i) {
            const int64_t open = db->With([](devserver::Connection& c) {
                return c
                    .Query(
                        "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client "
                        "backend' AND pid <> pg_backend_pid()")
                    .Int(0, 0);
            });
            if (open == 0)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
};

TEST_F(ClusterDeadlock, ReportsForTheSamePlayersOnTwoServicesAtOnceNeverDeadlock) {
    if (IsSkipped() || HasFatalFailure())
        return;
    constexpr int PLAYERS = 12;
    constexpr int ROUNDS = 25;
    constexpr int THREADS_PER_SERVICE = 6;
    std::vector<std::string> tokens;
    for (int p = 0; p < PLAYERS; ++p) {
        auto [token, id] = PageLogin(*Direct(0), "twice-" + std::to_string(p), "Twice");
        ASSERT_FALSE(token.empty());
        tokens.push_back(token);
    }
    const int64_t before = Deadlocks();
    std::atomic<int> failures{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    // Each thread walks the players from its own start, the two services in
    // opposite directions, so one group holds a player's row while another
    // group holds the next one's: every new score a new best.
    for (size_t s = 0; s < 2; ++s)
        for (int t = 0; t < THREADS_PER_SERVICE; ++t)
            threads.emplace_back([&, s, t] {
                auto client = Direct(s, 20);
                for (int round = 0; round < ROUNDS; ++round)
                    for (int i = 0; i < PLAYERS; ++i) {
                        const int step = s == 0 ? i : PLAYERS - 1 - i;
                        const int p = (step + t * 2) % PLAYERS;
                        const int64_t score = (round * 100 + t * 10 + static_cast<int>(s)) * 3 + 7;
                        auto r = PagePost(*client, tokens[static_cast<size_t>(p)],
                                          "/page/leaderboards/report",
                                          {{"leaderboard_id", BOARD}, {"score", score}});
                        if (r && r->status == 200)
                            ++answered;
                        else
                            ++failures;
                    }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(answered.load(), 2 * THREADS_PER_SERVICE * ROUNDS * PLAYERS);
    // Every player's stored best is the highest score sent for it.
    auto best = PageGet(*Direct(1), tokens[0], std::string("/page/leaderboards/") + BOARD);
    ASSERT_TRUE(best);
    EXPECT_EQ(Json(best).value("score", int64_t{0}),
              ((ROUNDS - 1) * 100 + (THREADS_PER_SERVICE - 1) * 10 + 1) * 3 + 7);
    for (Instance& instance : instances)
        ASSERT_TRUE(instance.process->Stop(SIGTERM, 10s)) << instance.name;
    ASSERT_TRUE(SessionsEnded());
    EXPECT_EQ(Deadlocks(), before);
}

}  // namespace
}  // namespace clustertest
