// Kill -9 while things that add up are sent: the chaos driver (the real
// client, the real Chromium web view and the service's page) sends one unit
// of incremental achievement progress, one unit of guild experience and one
// chat line per item and is SIGKILLed at random moments and restarted on the
// same folder.
// Afterwards the service's totals hold every item the driver saw kept, and
// none twice: between the items it announced as kept ("sent") and the ones
// it had started on ("intent"; one per run may have been cut by the kill).
// Chat lines are named by their item: each kept one shows once in the
// channel, and none shows twice.
#include <algorithm>
#include <map>

#include "tests/chaos/SumsTotals.h"

using testsupport::ChildProcess;

namespace {

using chaos::DRIVER_GAME;
using chaos::DRIVER_KEY;

struct Attempts {
    long sent = 0, intents = 0;
    std::map<long, long> intentsOf;  // item -> runs that started on it
    std::string device;
    bool allSent = false;
};

void Count(const std::vector<std::string>& lines, Attempts& into) {
    for (const std::string& line : lines) {
        auto j = chaos::ParseLine(line);
        const std::string event = j.value("event", "");
        if (event == "intent") {
            ++into.intents;
            ++into.intentsOf[j.value("item", -1L)];
        }
        if (event == "sent")
            ++into.sent;
        if (event == "all-sent")
            into.allSent = true;
        if (event == "device")
            into.device = j.value("id", "");
    }
}

class KillSumsTest : public chaos::ChaosTest {
protected:
    std::unique_ptr<ChildProcess> StartDriver(const std::string& dataDir, int items) {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{QV_CHAOS_DRIVER, "sums", "--data-dir", dataDir, "--items",
                                     std::to_string(items), "--achievement", "1", "--game", DRIVER_GAME,
                                     "--key", DRIVER_KEY, "--nickname", "ChaosSums", "--linger", "600"},
            env);
    }

    using Totals = chaos::SumsTotals;
    Totals Read(chaos::PageReader& reader) { return chaos::ReadSums(reader); }
};

TEST_F(KillSumsTest, EverySentUnitIsStoredExactlyOnceThroughRandomKills) {
    RequireBrowser();
    StartService();
    const std::string data = folder + "/driver";
    const int kills = chaos::KillCount();
    const int items = 12 * kills + 20;
    Attempts attempts;
    int runs = 0, killed = 0;
    std::uniform_real_distribution<double> moment(0.3, 7.0);

    for (int kill = 0; kill < kills; ++kill) {
        auto driver = StartDriver(data, items);
        ASSERT_GT(driver->pid(), 0);
        ++runs;
        int early = driver->Wait(moment(random));
        ASSERT_EQ(early, -1) << "run " << kill << " ended by itself (status " << early << ")\n"
                             << driver->Output();
        int status = driver->Kill(20);
        ASSERT_NE(status, -1) << "run " << kill << " was not reaped within 20 s of SIGKILL";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << driver->Output();
        ++killed;
        Count(driver->Lines(), attempts);
    }

    // The last run sends what is left and stays until the service has it all.
    auto last = StartDriver(data, items);
    ++runs;
    ASSERT_TRUE(last->WaitForLine(
        [](const std::string& l) { return l.find("\"all-sent\"") != std::string::npos; }, 240))
        << "the last run did not send the rest within 240 s\n"
        << last->Output();
    Attempts lastRun;
    Count(last->Lines(), lastRun);
    ASSERT_FALSE(lastRun.device.empty());
    if (!attempts.device.empty()) {
        EXPECT_EQ(attempts.device, lastRun.device) << "one device across restarts";
    }
    attempts.sent += lastRun.sent;
    attempts.intents += lastRun.intents;
    for (const auto& [item, n] : lastRun.intentsOf)
        attempts.intentsOf[item] += n;

    chaos::PageReader reader(service->port(), DRIVER_GAME, DRIVER_KEY, lastRun.device);
    ASSERT_TRUE(reader.signedIn());
    // Until both totals reach what was kept, then one more resend period (10 s
    // for confirmed reports) so that a late double would show too.
    Totals totals;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    std::optional<std::chrono::steady_clock::time_point> reached;
    while (std::chrono::steady_clock::now() < deadline) {
        totals = Read(reader);
        if (!reached && totals.progress >= attempts.sent && totals.experience >= attempts.sent &&
            totals.lineCount >= attempts.sent)
            reached = std::chrono::steady_clock::now();
        if (reached && std::chrono::steady_clock::now() - *reached > std::chrono::seconds(12))
            break;
        ASSERT_EQ(last->Wait(0.5), -1) << "the last run ended by itself\n" << last->Output();
    }
    std::string lastOutput = last->Output();
    last->Kill(20);

    for (auto [what, total] :
         {std::pair<const char*, long>{"sums (achievement)", totals.progress},
          std::pair<const char*, long>{"sums (guild exp)", totals.experience},
          std::pair<const char*, long>{"sums (chat lines)", totals.lineCount}}) {
        chaos::Tally tally;
        tally.what = what;
        tally.runs = runs;
        tally.kills = killed;
        tally.sent = attempts.sent;
        tally.stored = total;
        tally.lost = std::max(0L, attempts.sent - total);
        tally.doubled = std::max(0L, total - attempts.intents);
        tally.Print();
        EXPECT_EQ(tally.lost, 0) << what << ": kept " << attempts.sent << ", stored " << total;
        EXPECT_EQ(tally.doubled, 0)
            << what << ": at most " << attempts.intents << " attempts, stored " << total;
    }
    // By name: every kept line shows, and no line more often than runs
    // started on its item (a run killed before it kept the item leaves the
    // next run to send the item again, as a new line).
    for (long item = 0; item < attempts.sent; ++item)
        EXPECT_GE(totals.lines["unit " + std::to_string(item)], 1) << "chat line of item " << item;
    for (const auto& [item, started] : attempts.intentsOf)
        EXPECT_LE(totals.lines["unit " + std::to_string(item)], started)
            << "chat line of item " << item << " shown more often than it was started";
    EXPECT_GE(attempts.intents, items) << "every item was started by some run";
    EXPECT_TRUE(reached) << "the totals never reached what was kept\n" << lastOutput;
}

}  // namespace
