// Faults under load through the balancer: a service killed with SIGKILL,
// and PostgreSQL stopped and started again. Every save answered 200 must
// be in the database afterwards; the writers carry on by themselves.
#include <signal.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "ClusterFixture.h"
#include "server/db/Database.h"

namespace clustertest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Eight writers, each saving its own keys through the balancer as fast as
// answers come, each answer counted by status.
class Writers {
public:
    Writers(ClusterTest& test, int port, const std::vector<std::string>& tokens) : m_port(port) {
        (void)test;
        for (size_t w = 0; w < tokens.size(); ++w)
            m_threads.emplace_back([this, w, token = tokens[w]] { Write(w, token); });
    }
    ~Writers() { Stop(); }

    void Stop() {
        m_stop = true;
        for (auto& t : m_threads)
            if (t.joinable())
                t.join();
    }
    size_t Acknowledged() {
        std::lock_guard lock(m_mutex);
        return m_acked.size();
    }
    std::map<std::string, std::string> AcknowledgedSaves() {
        std::lock_guard lock(m_mutex);
        return m_acked;
    }
    std::map<int, int> Statuses() {
        std::lock_guard lock(m_mutex);
        return m_statuses;
    }
    // Longest wait for an answer of this status, in ms.
    double LongestMs(int status) {
        std::lock_guard lock(m_mutex);
        return m_longest[status];
    }
    int Count(int status) {
        std::lock_guard lock(m_mutex);
        return m_statuses[status];
    }

private:
    void Write(size_t w, const std::string& token) {
        httplib::Client client("127.0.0.1", m_port);
        client.set_connection_timeout(2);
        client.set_read_timeout(5);
        for (int n = 0; !m_stop; ++n) {
            const std::string key = "w" + std::to_string(w) + "-" + std::to_string(n);
            const std::string value = "value of " + key;
            nlohmann::json body = {
                {"collection", "c"}, {"key", key}, {"value", value}, {"env", 2}, {"platform", 8}};
            const auto start = Clock::now();
            auto r = client.Post("/v1/saves",
                                 {{"Authorization", "Bearer " + token}, {"data-version", "-1"}},
                                 body.dump(), "application/json");
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const int status = r ? r->status : 0;  // 0: no answer at all
            std::lock_guard lock(m_mutex);
            ++m_statuses[status];
            m_longest[status] = std::max(m_longest[status], ms);
            if (status == 200)
                m_acked[key] = value;
            if (status != 200)
                std::this_thread::sleep_for(5ms);
        }
    }

    int m_port;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::map<std::string, std::string> m_acked;
    std::map<int, int> m_statuses;
    std::map<int, double> m_longest;
    std::vector<std::thread> m_threads;
};

class ClusterFaults : public ClusterTest {
protected:
    void SetUp() override { StartCluster(3); }

    std::vector<std::string> WriterTokens() {
        std::vector<std::string> tokens;
        auto balancer = Balancer();
        for (int w = 0; w < 8; ++w) {
            tokens.push_back(DeviceLogin(*balancer, "writer-" + std::to_string(w)));
            EXPECT_FALSE(tokens.back().empty());
        }
        return tokens;
    }

    // Waits until `done` holds; false after `limit`.
    static bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // Acknowledged saves missing or different in the database.
    size_t Lost(const std::map<std::string, std::string>& acked) {
        auto db = devserver::Database::Open(postgres->Url(), 1);
        auto rows = db->With([](devserver::Connection& c) {
            return c.Query("SELECT save_key, value FROM saves WHERE collection = 'c'");
        });
        std::map<std::string, std::string> stored;
        for (size_t i = 0; i < rows.Size(); ++i)
            stored[rows.Text(i, 0)] = rows.Text(i, 1);
        size_t lost = 0;
        for (const auto& [key, value] : acked)
            if (stored.count(key) == 0 || stored[key] != value)
                ++lost;
        return lost;
    }

    static std::string Describe(const std::map<int, int>& statuses) {
        std::string out;
        for (auto [status, count] : statuses)
            out += std::to_string(status) + ":" + std::to_string(count) + " ";
        return out;
    }
};

TEST_F(ClusterFaults, KillingOneServiceLosesNoAcknowledgedSave) {
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto tokens = WriterTokens();
    Writers writers(*this, BalancerPort(), tokens);
    ASSERT_TRUE(Until([&] { return writers.Acknowledged() >= 100; }, 30s));
    ASSERT_TRUE(instances[1].process->Stop(SIGKILL, 5s));
    const size_t atKill = writers.Acknowledged();
    // The writers go on through the two others.
    ASSERT_TRUE(Until([&] { return writers.Acknowledged() >= atKill + 300; }, 30s))
        << Describe(writers.Statuses());
    writers.Stop();
    const auto acked = writers.AcknowledgedSaves();
    const size_t lost = Lost(acked);
    std::printf(
        "kill -9 of one of three services: acknowledged %zu (%zu after the kill), lost %zu; "
        "answers %s\n",
        acked.size(), acked.size() - atKill, lost, Describe(writers.Statuses()).c_str());
    // Saves caught in flight on the killed service may get 502 or, on a
    // kept connection, none at all (the balancer closes so that the client
    // may ask again): neither counts as acknowledged.
    EXPECT_EQ(lost, 0u);
    EXPECT_TRUE(instances[0].process->Running());
    EXPECT_TRUE(instances[2].process->Running());
}

TEST_F(ClusterFaults, PostgresRestartedUnderLoadAnswers503ThenRecoversWithoutRestarts) {
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto tokens = WriterTokens();
    Writers writers(*this, BalancerPort(), tokens);
    ASSERT_TRUE(Until([&] { return writers.Acknowledged() >= 100; }, 30s));
    ASSERT_TRUE(postgres->Stop());
    // While it is down: 503, from the services or, once their checks fail,
    // from the balancer; never a hang, a crash or a 500.
    ASSERT_TRUE(Until([&] { return writers.Count(503) >= 20; }, 15s))
        << Describe(writers.Statuses());
    for (size_t i = 0; i < instances.size(); ++i) {
        auto health = Direct(i, 3)->Get("/healthz");
        ASSERT_TRUE(health) << instances[i].name << " did not answer /healthz";
        EXPECT_EQ(health->status, 503) << instances[i].name;
        EXPECT_EQ(Json(health).value("database", ""), "down");
    }
    const size_t beforeRestart = writers.Acknowledged();
    ASSERT_TRUE(postgres->StartAgain());
    ASSERT_TRUE(Until([&] { return writers.Acknowledged() >= beforeRestart + 300; }, 30s))
        << Describe(writers.Statuses());
    // Every service serves again by itself, each asked directly.
    for (size_t i = 0; i < instances.size(); ++i) {
        ASSERT_TRUE(instances[i].process->Running()) << instances[i].name;
        ASSERT_TRUE(Until(
            [&] {
                auto r = Save(*Direct(i), tokens[0], "direct-" + instances[i].name, "ok", "-1");
                return r && r->status == 200;
            },
            10s))
            << instances[i].name << " did not recover";
        // Its listener is back too, so polls there wake for news again.
        EXPECT_TRUE(Until(
            [&] {
                auto m = Direct(i)->Get("/metrics");
                return m && m->body.find("\nquorvel_broadcast_listening 1") != std::string::npos;
            },
            10s))
            << instances[i].name << " listens no more";
    }
    writers.Stop();
    const auto acked = writers.AcknowledgedSaves();
    const size_t lost = Lost(acked);
    const auto statuses = writers.Statuses();
    std::printf(
        "PostgreSQL restart under load: acknowledged %zu, lost %zu; answers %s; "
        "longest wait for a 503 %.0f ms\n",
        acked.size(), lost, Describe(statuses).c_str(), writers.LongestMs(503));
    EXPECT_EQ(lost, 0u);
    for (auto [status, count] : statuses)
        EXPECT_TRUE(status == 200 || status == 503)
            << count << " answers with status " << status << " (0: none at all)";
}

}  // namespace
}  // namespace clustertest
