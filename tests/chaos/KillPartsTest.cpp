// Kills of the parts around the client while it runs, the client never
// restarted: the service SIGKILLed at random and started again on its port
// and data, and the client's browser child SIGKILLed at random. The chaos
// driver (the real client, the real Chromium and the service's page) sends
// one unit of achievement progress, one of guild experience and one chat
// line ("unit <item>") per item all along. Afterwards, within the same
// session, every item it kept is stored: each chat line once (counted per
// item), and the sums neither short nor over.
#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/chaos/SumsTotals.h"

using testsupport::ChildProcess;

namespace {

using chaos::DRIVER_GAME;
using chaos::DRIVER_KEY;

/// The browsers (Chromium's processes) whose parent is `parent`.
std::vector<pid_t> BrowsersOf(pid_t parent) {
    std::vector<pid_t> out;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return out;
    while (dirent* e = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string comm = text.substr(open + 1, close - open - 1);
        std::istringstream rest(text.substr(close + 1));
        std::string state;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && comm.rfind("chrom", 0) == 0)
            out.push_back(pid);
    }
    ::closedir(proc);
    return out;
}

long CountLines(ChildProcess& p, const std::string& part) {
    long n = 0;
    for (const auto& l : p.Lines())
        if (l.find(part) != std::string::npos)
            ++n;
    return n;
}

class KillPartsTest : public chaos::ChaosTest {
protected:
    void StartMovableService() {
        port = testsupport::FreeLoopbackPort();
        movable = StartServiceAt(port);
        ASSERT_TRUE(movable) << "the reference service did not start on port " << port;
        PointClientsAt(port);
    }

    std::unique_ptr<ChildProcess> StartDriver(int items, double pace) {
        auto driver = std::make_unique<ChildProcess>(
            std::vector<std::string>{QV_CHAOS_DRIVER, "sums", "--data-dir", folder + "/driver", "--items",
                                     std::to_string(items), "--achievement", "1", "--game", DRIVER_GAME, "--key", DRIVER_KEY,
                                     "--nickname", "ChaosParts", "--pace", std::to_string(pace), "--linger",
                                     "900"},
            env);
        return driver;
    }

    /// The driver has signed in and is in its guild: the items start.
    void AwaitGuild(ChildProcess& driver) {
        ASSERT_TRUE(driver.WaitForLine([](const std::string& l) { return l.find("\"guild\"") != std::string::npos; },
                                       180))
            << "the driver did not sign in and join its guild\n"
            << driver.Output();
    }

    /// Every item the driver kept reached the service once: one table row
    /// per kind, lost and doubled counted per item for the chat lines.
    void Judge(const std::string& what, ChildProcess& driver, int kills) {
        ASSERT_TRUE(driver.WaitForLine(
            [](const std::string& l) { return l.find("\"all-sent\"") != std::string::npos; }, 600))
            << "the driver did not send every item\n"
            << driver.Output();
        long sent = 0;
        std::string device;
        for (const auto& line : driver.Lines()) {
            auto j = chaos::ParseLine(line);
            if (j.value("event", "") == "sent")
                ++sent;
            if (j.value("event", "") == "device")
                device = j.value("id", "");
        }
        chaos::PageReader reader(port, DRIVER_GAME, DRIVER_KEY, device);
        ASSERT_TRUE(reader.signedIn());
        chaos::SumsTotals totals;
        auto allThere = [&] {
            if (totals.progress < sent || totals.experience < sent)
                return false;
            for (long item = 0; item < sent; ++item)
                if (totals.lines["unit " + std::to_string(item)] < 1)
                    return false;
            return true;
        };
        // Until all is there, then one resend period more (10 s for confirmed
        // reports) so that a late double would show too.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
        std::optional<std::chrono::steady_clock::time_point> reached;
        while (std::chrono::steady_clock::now() < deadline) {
            totals = chaos::ReadSums(reader);
            if (!reached && allThere())
                reached = std::chrono::steady_clock::now();
            if (reached && std::chrono::steady_clock::now() - *reached > std::chrono::seconds(12))
                break;
            ASSERT_EQ(driver.Wait(0.5), -1) << "the client ended by itself\n" << driver.Output();
        }
        long lostLines = 0, doubledLines = 0;
        for (long item = 0; item < sent; ++item) {
            const long shown = totals.lines["unit " + std::to_string(item)];
            lostLines += shown == 0;
            doubledLines += shown > 1;
        }
        for (const auto& [line, shown] : totals.lines)
            if (line.rfind("unit ", 0) != 0 || std::stol(line.substr(5)) >= sent)
                doubledLines += shown;  // a line of no kept item is one too many
        auto row = [&](const std::string& kind, long stored, long lost, long doubled) {
            chaos::Tally t;
            t.what = what + " (" + kind + ")";
            t.runs = 1;
            t.kills = kills;
            t.sent = sent;
            t.stored = stored;
            t.lost = lost;
            t.doubled = doubled;
            t.Print();
            EXPECT_EQ(t.lost, 0) << t.what;
            EXPECT_EQ(t.doubled, 0) << t.what;
        };
        row("chat lines", totals.lineCount, lostLines, doubledLines);
        row("achievement", totals.progress, std::max(0L, sent - totals.progress), std::max(0L, totals.progress - sent));
        row("guild exp", totals.experience, std::max(0L, sent - totals.experience),
            std::max(0L, totals.experience - sent));
        EXPECT_TRUE(reached) << "within 150 s the service did not hold every kept item\n" << driver.Output();
    }

    int port = 0;
};

// One suite per part, so that each is a kill test of its own in the long run.
class KillServiceTest : public KillPartsTest {};
class KillBrowserTest : public KillPartsTest {};

TEST_F(KillServiceTest, TheServiceKilledAtRandomAndRestartedStoresEveryItemOnce) {
    RequireBrowser();
    ASSERT_NO_FATAL_FAILURE(StartMovableService());
    const int kills = chaos::KillCount();
    auto driver = StartDriver(4 * kills + 10, 0.5);
    AwaitGuild(*driver);
    std::uniform_real_distribution<double> up(0.5, 4.0), down(0.2, 2.5);
    int killed = 0;
    for (int kill = 0; kill < kills; ++kill) {
        ASSERT_EQ(driver->Wait(up(random)), -1) << "the client ended by itself\n" << driver->Output();
        movable->Kill();
        ++killed;
        ASSERT_EQ(driver->Wait(down(random)), -1) << "the client ended by itself\n" << driver->Output();
        movable = StartServiceAt(port);
        ASSERT_TRUE(movable) << "the service did not start again on port " << port;
    }
    Judge("service kills", *driver, killed);
}

TEST_F(KillBrowserTest, TheBrowserKilledAtRandomIsReplacedAndEveryItemIsStoredOnce) {
    RequireBrowser();
    ASSERT_NO_FATAL_FAILURE(StartMovableService());
    const int kills = chaos::KillCount();
    auto driver = StartDriver(3 * kills + 10, 0.4);
    AwaitGuild(*driver);
    std::uniform_real_distribution<double> gap(0.3, 4.0);
    int killed = 0;
    for (int kill = 0; kill < kills; ++kill) {
        // A new browser's page must be ready before the next kill: otherwise
        // each kill only lengthens the client's back-off.
        ASSERT_EQ(driver->Wait(gap(random)), -1) << "the client ended by itself\n" << driver->Output();
        std::vector<pid_t> browsers;
        for (int i = 0; i < 600 && (browsers = BrowsersOf(driver->pid())).empty(); ++i)
            ASSERT_EQ(driver->Wait(0.1), -1) << "the client ended by itself\n" << driver->Output();
        ASSERT_FALSE(browsers.empty()) << "no new browser within 60 s of kill " << kill << "\n" << driver->Output();
        const size_t linesBefore = driver->Lines().size();
        const long readyBefore = CountLines(*driver, "\"state\":\"ready\"");
        for (pid_t b : browsers)
            ::kill(b, SIGKILL);
        ++killed;
        // Until the client has told the game it is restarting its browser and
        // then that its page is ready again.
        ASSERT_TRUE(driver->WaitForLine(
            [](const std::string& l) { return l.find("\"state\":\"browser restarting\"") != std::string::npos; },
            30, linesBefore))
            << "the client did not tell of its dead browser\n"
            << driver->Output();
        for (int i = 0; i < 1200 && CountLines(*driver, "\"state\":\"ready\"") <= readyBefore; ++i)
            ASSERT_EQ(driver->Wait(0.1), -1) << "the client ended by itself\n" << driver->Output();
        ASSERT_GT(CountLines(*driver, "\"state\":\"ready\""), readyBefore)
            << "the page did not come back within 120 s after kill " << kill << "\n"
            << driver->Output();
    }
    Judge("browser kills", *driver, killed);
}

}  // namespace
