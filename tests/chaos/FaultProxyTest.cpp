// Faults between the programs and the service: the real game and the chaos
// driver (the real client and page) reach the service only through the fault
// proxy, which delays, answers 500, cuts bodies, resets connections and then
// plays dead before it recovers. The game plays on throughout, callbacks
// hear errors instead of nothing, the held queue is delivered exactly once
// after recovery, and while the service is down the game's own CPU time
// stays small (measured from /proc, printed, and held to 5 % of a core).
#include <fstream>
#include <sstream>

#include "tests/chaos/ChaosFixture.h"
#include "tests/support/FaultProxy.h"

using testsupport::ChildProcess;
using testsupport::FaultProxy;

namespace {

using chaos::DRIVER_GAME;
using chaos::DRIVER_KEY;

// User plus system CPU seconds of the process itself (not its children).
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Seen {
    long plays = 0;                      // the game's play events (states, cuts, boards, scenes)
    long sent = 0, intents = 0;          // the driver's items
    long pageOk = 0, pageErr = 0;        // the driver's page replies
    long backendOk = 0, backendErr = 0;  // the driver's backend replies
    bool allSent = false;
    std::string device;
};

Seen Look(ChildProcess& game, ChildProcess& driver) {
    Seen s;
    for (auto& l : game.Lines()) {
        const std::string event = chaos::ParseLine(l).value("event", "");
        if (event == "state" || event == "cut" || event == "board" || event == "scene")
            ++s.plays;
    }
    for (auto& l : driver.Lines()) {
        auto j = chaos::ParseLine(l);
        const std::string event = j.value("event", "");
        if (event == "sent")
            ++s.sent;
        if (event == "intent")
            ++s.intents;
        if (event == "all-sent")
            s.allSent = true;
        if (event == "device")
            s.device = j.value("id", "");
        if (event == "reply") {
            bool ok = j.value("success", false);
            bool page = j.value("what", "") == "page";
            (page ? (ok ? s.pageOk : s.pageErr) : (ok ? s.backendOk : s.backendErr)) += 1;
        }
    }
    return s;
}

class FaultProxyTest : public chaos::ChaosTest {};

TEST_F(FaultProxyTest, TheGamePlaysOnCallbacksHearErrorsAndTheQueueDeliversAfterRecovery) {
    RequireBrowser();
    StartService();
    FaultProxy proxy(service->port());
    ASSERT_GT(proxy.port(), 0);
    PointClientsAt(proxy.port());

    auto gameEnv = env;
    const char* asan = ::getenv("ASAN_OPTIONS");
    gameEnv["ASAN_OPTIONS"] =
        std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0";
    ChildProcess game(
        {"/usr/bin/stdbuf", "-oL", QV_DEFUSAL_BINARY, "--headless", "--online", "--bot", "random",
         "--seconds", "600", "--nickname", "FaultPlayer", "--data-dir", folder + "/game"},
        gameEnv);
    // One item a second, from before the first fault until after recovery.
    const int items = 95;
    ChildProcess driver({QV_CHAOS_DRIVER, "sums",
                         "--data-dir",    folder + "/driver",
                         "--items",       std::to_string(items),
                         "--achievement", "1",
                         "--game",        DRIVER_GAME,
                         "--key",         DRIVER_KEY,
                         "--nickname",    "FaultSums",
                         "--pace",        "1",
                         "--probe",       "1",
                         "--linger",      "600"},
                        env);
    ASSERT_TRUE(driver.WaitForLine(
        [](const std::string& l) { return l.find("\"guild\"") != std::string::npos; }, 60))
        << driver.Output();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The storage is ready even when the page failed to load: the faults
    // start once the page, too, has said it is ready.
    while (!game.ErrHas("Quorvel Initialized: True") || !game.ErrHas(" is ready")) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the game did not start online\n"
                                                              << game.Output();
        ASSERT_EQ(game.Wait(0.2), -1) << game.Output();
    }

    struct Phase {
        FaultProxy::Fault fault;
        const char* name;
        double seconds;
    } phases[] = {{FaultProxy::Fault::Delay, "delay", 12},
                  {FaultProxy::Fault::Error500, "500", 12},
                  {FaultProxy::Fault::Truncate, "truncated", 12},
                  {FaultProxy::Fault::Reset, "reset", 12}};
    Seen before = Look(game, driver);
    for (const Phase& phase : phases) {
        proxy.SetFault(phase.fault);
        ASSERT_EQ(game.Wait(phase.seconds), -1) << "the game ended during " << phase.name << "\n"
                                                << game.Output();
        ASSERT_EQ(driver.Wait(0), -1) << "the driver ended during " << phase.name << "\n"
                                      << driver.Output();
        Seen now = Look(game, driver);
        EXPECT_GT(now.plays, before.plays) << "the game played on during " << phase.name << "\n"
                                           << game.Output(2000);
        before = now;
    }

    // Dead: nothing listens. The game's own CPU time over a stretch of it.
    proxy.SetFault(FaultProxy::Fault::Dead);
    ASSERT_EQ(game.Wait(3), -1) << game.Output();
    const double cpuStart = CpuSeconds(game.pid());
    const auto wallStart = std::chrono::steady_clock::now();
    ASSERT_EQ(game.Wait(15), -1) << "the game ended while the service was down\n" << game.Output();
    const double cpu = CpuSeconds(game.pid()) - cpuStart;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double percent = 100.0 * cpu / wall;
    Seen dead = Look(game, driver);
    EXPECT_GT(dead.plays, before.plays) << "the game played on while the service was down";
    std::printf(
        "\ngame CPU while the service was down: %.2f s over %.1f s of wall time = %.2f %% of one "
        "core\n\n",
        cpu, wall, percent);
    std::fflush(stdout);
    EXPECT_LT(percent, 5.0);

    proxy.SetFault(FaultProxy::Fault::None);
    EXPECT_GT(dead.pageErr + dead.backendErr, 0) << "callbacks heard errors during the faults\n"
                                                 << driver.Output();
    EXPECT_GT(dead.backendErr, 0) << "backend callbacks heard errors\n" << driver.Output();
    EXPECT_GT(dead.pageErr, 0) << "page callbacks heard errors\n" << driver.Output();

    // Recovery: the queue goes on and delivers what it held, each item once.
    ASSERT_TRUE(driver.WaitForLine(
        [](const std::string& l) { return l.find("\"all-sent\"") != std::string::npos; },
        items + 120.0))
        << driver.Output();
    Seen end = Look(game, driver);
    chaos::PageReader reader(service->port(), DRIVER_GAME, DRIVER_KEY, end.device);
    ASSERT_TRUE(reader.signedIn());
    long progress = -1, experience = -1;
    // The totals are watched a while after they reach what was sent, so a
    // late double shows; the last probes' answers may still be on their way
    // then (a busy machine), so the count waits for them too, up to the
    // deadline, after which a missing answer fails below.
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::optional<std::chrono::steady_clock::time_point> reached;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto a = reader.Get("/page/achievements"))
            for (auto& e : a->value("achievements", nlohmann::json::array()))
                if (e.value("ach_id", 0) == 1)
                    progress = e.value("scores", 0L);
        if (auto g = reader.Get("/page/guilds/mine?full=0"))
            experience = (*g)["info"].value("exp", 0L);
        if (!reached && progress >= end.sent && experience >= end.sent)
            reached = std::chrono::steady_clock::now();
        const Seen now = Look(game, driver);
        const bool answered =
            now.pageOk + now.pageErr >= end.sent && now.backendOk + now.backendErr >= end.sent;
        if (reached && answered &&
            std::chrono::steady_clock::now() - *reached > std::chrono::seconds(12))
            break;
        ASSERT_EQ(driver.Wait(0.5), -1) << driver.Output();
    }
    end = Look(game, driver);
    EXPECT_GT(end.pageOk, dead.pageOk) << "page replies succeed again after recovery";
    EXPECT_GT(end.backendOk, dead.backendOk) << "backend replies succeed again after recovery";
    // Every probe's callbacks ran, each once: an error or an answer, never silence.
    EXPECT_EQ(end.pageOk + end.pageErr, end.sent) << "page callbacks";
    EXPECT_EQ(end.backendOk + end.backendErr, end.sent) << "backend callbacks";
    EXPECT_TRUE(reached) << "progress " << progress << ", experience " << experience << ", sent "
                         << end.sent;
    EXPECT_EQ(progress, end.sent) << "achievement progress: every item once";
    EXPECT_EQ(experience, end.sent) << "guild experience: every item once";
    EXPECT_GT(end.plays, dead.plays) << "the game plays on after recovery";
    EXPECT_EQ(game.Wait(0), -1) << game.Output();
    if (::getenv("QV_CHAOS_DUMP")) {
        std::ofstream(std::string(::getenv("QV_CHAOS_DUMP")) + ".game") << game.Output(1 << 24);
        std::ofstream(std::string(::getenv("QV_CHAOS_DUMP")) + ".driver") << driver.Output(1 << 24);
    }
}

}  // namespace
