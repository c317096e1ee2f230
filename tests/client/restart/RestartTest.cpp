// The real client in real processes over one data folder: a run that quits
// normally and a run that is killed with SIGKILL, each with several reports,
// chat lines, cloud saves and payment steps waiting, then runs that start
// again. Nothing that waited is lost, nothing comes back twice (found by
// request id and by text), and payment steps are never sent blind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/net/LoopbackServer.h"

namespace {

// One run of the driver; its lines are read with a deadline.
class DriverRun {
public:
    explicit DriverRun(std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0)
            return;
        m_Pid = ::fork();
        if (m_Pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            static std::string binary = QV_QUEUE_DRIVER;
            argv.push_back(binary.data());
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        m_Out = out[0];
    }
    ~DriverRun() {
        if (m_Pid > 0) {
            ::kill(m_Pid, SIGKILL);
            Wait();
        }
        if (m_Out >= 0)
            ::close(m_Out);
    }

    /// The next line holding `key`, or nothing within `seconds`.
    std::optional<nlohmann::json> LineWith(const std::string& key, double seconds = 60) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (true) {
            size_t nl;
            while ((nl = m_Buffer.find('\n')) != std::string::npos) {
                std::string line = m_Buffer.substr(0, nl);
                m_Buffer.erase(0, nl + 1);
                auto j = nlohmann::json::parse(line, nullptr, false);
                if (!j.is_discarded() && j.is_object() && j.contains(key))
                    return j;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{m_Out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char buf[4096];
            ssize_t n = ::read(m_Out, buf, sizeof buf);
            if (n <= 0)
                return std::nullopt;
            m_Buffer.append(buf, static_cast<size_t>(n));
        }
    }

    void Kill() { ::kill(m_Pid, SIGKILL); }

    /// The exit status (as waitpid gives it) within 60 seconds, else -1.
    int Wait() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            pid_t r = ::waitpid(m_Pid, &status, WNOHANG);
            if (r == m_Pid) {
                m_Pid = -1;
                return status;
            }
            ::usleep(10000);
        }
        return -1;
    }

private:
    pid_t m_Pid = -1;
    int m_Out = -1;
    std::string m_Buffer;
};

class RestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qvrestart-XXXXXX";
        dataDir = ::mkdtemp(tmpl);
        backend.SetHandler([this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(mutex);
            if (req.path == "/v1/saves" && req.method == "POST") {
                const auto body = nlohmann::json::parse(req.body, nullptr, false);
                const std::string key = body.is_object() ? body.value("key", "") : "";
                ++savesSeen[key];
                // Held while the run that is killed has its saves waiting.
                released.wait_for(lock, std::chrono::seconds(30), [this] { return !holding; });
                res.set_content(R"({"version":)" + std::to_string(savesSeen[key]) + "}",
                                "application/json");
            } else if (req.path.starts_with("/v1/payments/all/")) {
                ++paymentStepsSeen;
                res.set_content(R"({"id":1})", "application/json");
            } else {
                res.status = 404;
            }
        });
    }
    void TearDown() override {
        Release();
        backend.Stop();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    void Hold() {
        std::lock_guard<std::mutex> lock(mutex);
        holding = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            holding = false;
        }
        released.notify_all();
    }

    std::vector<std::string> Args(const std::string& tag, const std::string& then, int reports,
                                  int chats, int saves, int payments) {
        return {"--data-dir", dataDir,
                "--api",      backend.Url(),
                "--tag",      tag,
                "--then",     then,
                "--reports",  std::to_string(reports),
                "--chats",    std::to_string(chats),
                "--saves",    std::to_string(saves),
                "--payments", std::to_string(payments)};
    }

    // Runs the driver to a normal quit and returns what it restored.
    nlohmann::json RunToQuit(const std::string& tag, int reports, int chats, int saves,
                             int payments) {
        DriverRun run(Args(tag, "quit", reports, chats, saves, payments));
        auto restored = run.LineWith("restored");
        EXPECT_TRUE(restored) << "the driver did not start";
        EXPECT_TRUE(run.LineWith("queued"));
        const int status = run.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        return restored ? (*restored)["restored"] : nlohmann::json::array();
    }

    std::string dataDir;
    testsupport::LoopbackServer backend;
    std::mutex mutex;
    std::condition_variable released;
    bool holding = false;
    std::map<std::string, int> savesSeen;
    int paymentStepsSeen = 0;
};

// Codes and request ids of a restored list; each at most once.
void ExpectEachOnce(const nlohmann::json& restored, size_t expected) {
    std::multiset<std::string> codes;
    std::multiset<int> ids;
    for (const auto& c : restored) {
        codes.insert(c["code"].get<std::string>());
        if (c["id"].get<int>() >= 0)
            ids.insert(c["id"].get<int>());
    }
    EXPECT_EQ(codes.size(), expected);
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), codes.size())
        << restored.dump();
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size()) << restored.dump();
}

}  // namespace

TEST_F(RestartTest, NothingWaitingIsLostOrDoubledAcrossAQuitAndAKill) {
    // A normal quit with 3 reports and 2 chat lines waiting; its 2 saves are answered.
    EXPECT_TRUE(RunToQuit("A", 3, 2, 2, 0).empty());

    // A run that is killed: 2 reports, 1 chat line, 3 saves held by the
    // backend and 2 purchases' steps behind them.
    Hold();
    {
        DriverRun killed(Args("B", "hang", 2, 1, 3, 2));
        auto restored = killed.LineWith("restored");
        ASSERT_TRUE(restored);
        ExpectEachOnce((*restored)["restored"], 5);
        ASSERT_TRUE(killed.LineWith("queued"));
        killed.Kill();
        const int status = killed.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    }
    Release();

    // The next starts give back all 8 page commands once each, every time.
    const auto third = RunToQuit("C", 0, 0, 0, 0);
    ExpectEachOnce(third, 8);
    const auto fourth = RunToQuit("D", 0, 0, 0, 0);
    EXPECT_EQ(fourth, third);
    for (const char* text : {"'A-0'", "'A-1'", "'B-0'"}) {
        EXPECT_NE(third.dump().find(text), std::string::npos) << text;
    }

    std::lock_guard<std::mutex> lock(mutex);
    // Every save reached the backend; only the one in flight at the kill may
    // have arrived twice.
    int twice = 0;
    for (const char* key : {"A-0", "A-1", "B-0", "B-1", "B-2"}) {
        EXPECT_GE(savesSeen[key], 1) << key;
        EXPECT_LE(savesSeen[key], 2) << key;
        twice += savesSeen[key] == 2 ? 1 : 0;
    }
    EXPECT_LE(twice, 1);
    EXPECT_EQ(savesSeen["A-0"], 1);
    // Payment steps were never sent by a process that could not hand their answer on.
    EXPECT_EQ(paymentStepsSeen, 0);
}

TEST_F(RestartTest, ALongQueueKilledAndRestartedStaysWithinItsLimit) {
    {
        DriverRun killed(Args("L", "hang", 120, 5, 0, 0));
        ASSERT_TRUE(killed.LineWith("restored"));
        ASSERT_TRUE(killed.LineWith("queued"));
        killed.Kill();
        killed.Wait();
    }
    const auto restored = RunToQuit("M", 0, 0, 0, 0);
    // The queue made room for new reports by dropping the oldest; what it
    // held at the kill comes back, once each, never past the limit.
    EXPECT_EQ(restored.size(), 99u);
    ExpectEachOnce(restored, restored.size());
    size_t chats = 0;
    for (const auto& c : restored)
        chats += c["code"].get<std::string>().find("apiSendMessage") != std::string::npos;
    EXPECT_EQ(chats, 5u);
}

TEST_F(RestartTest, RequestIdsOfAnInstallAreNeverHandedOutTwiceAcrossRuns) {
    // Runs whose reports are all confirmed leave no saved queue behind; the
    // service still knows their ids for a while and would take a report that
    // reused one for a repeat of an old one.
    auto run = [this](const std::string& tag, const std::string& then, int reports, bool confirm,
                      nlohmann::json* restored) {
        auto args = Args(tag, then, reports, 0, 0, 0);
        args.insert(args.end(), {"--confirm", confirm ? "1" : "0"});
        auto driver = std::make_unique<DriverRun>(args);
        auto first = driver->LineWith("restored");
        EXPECT_TRUE(first) << "run " << tag << " did not start";
        if (first && restored)
            *restored = (*first)["restored"];
        auto queued = driver->LineWith("queued");
        EXPECT_TRUE(queued) << "run " << tag << " did not queue";
        if (then == "quit") {
            const int status = driver->Wait();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        } else {
            driver->Kill();
            const int status = driver->Wait();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        }
        std::vector<int> ids;
        if (queued)
            ids = (*queued)["report_ids"].get<std::vector<int>>();
        EXPECT_EQ(ids.size(), static_cast<size_t>(reports)) << "run " << tag;
        return ids;
    };

    std::multiset<int> seen;
    nlohmann::json restored;
    for (const char* tag : {"A", "B"}) {
        for (int id : run(tag, "quit", 5, true, &restored))
            seen.insert(id);
        EXPECT_TRUE(restored.empty()) << tag << ": " << restored.dump();
    }
    // A killed run leaves its reports waiting; the next run sends them again
    // under their own ids and gives its new reports other ones.
    const auto killed = run("K", "hang", 3, false, nullptr);
    seen.insert(killed.begin(), killed.end());
    const auto after = run("N", "quit", 4, true, &restored);
    std::vector<int> restoredIds;
    for (const auto& c : restored)
        restoredIds.push_back(c["id"].get<int>());
    EXPECT_EQ(restoredIds, killed) << restored.dump();
    seen.insert(after.begin(), after.end());

    ASSERT_EQ(seen.size(), 17u);
    EXPECT_EQ(std::set<int>(seen.begin(), seen.end()).size(), seen.size())
        << "request ids were handed out twice";
    for (int id : seen)
        EXPECT_GE(id, 0);
}

TEST_F(RestartTest, GuildExperienceKilledAndRestartedKeepsTheNameOfEachAddition) {
    // Three additions of the same amount wait when the run is killed. The
    // next run sends each again under the id it had, so that a service which
    // had already counted one (its answer lost with the kill) counts it once.
    std::vector<int> named;
    {
        auto args = Args("X", "hang", 0, 0, 0, 0);
        args.insert(args.end(), {"--exp", "3"});
        DriverRun killed(args);
        ASSERT_TRUE(killed.LineWith("restored"));
        auto queued = killed.LineWith("queued");
        ASSERT_TRUE(queued);
        named = (*queued)["exp_ids"].get<std::vector<int>>();
        killed.Kill();
        const int status = killed.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    }
    ASSERT_EQ(named.size(), 3u);
    const auto restored = RunToQuit("Y", 0, 0, 0, 0);
    ExpectEachOnce(restored, 3);
    std::vector<int> ids;
    for (const auto& c : restored) {
        ids.push_back(c["id"].get<int>());
        EXPECT_EQ(c["code"].get<std::string>(),
                  "window.globalReactFunctions.apiAddGuildExperience('1', " +
                      std::to_string(ids.back()) + ");");
    }
    EXPECT_EQ(ids, named);
    for (int id : ids)
        EXPECT_GE(id, 0);
    // The restart after that still has them, under the same names.
    EXPECT_EQ(RunToQuit("Z", 0, 0, 0, 0), restored);
}
