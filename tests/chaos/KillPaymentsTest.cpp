// Kill -9 during payments and saves: the chaos driver (the real client's
// payments and storage against the service's backend) is SIGKILLed at random
// moments while the store keeps reporting paid purchases for its player.
// Afterwards every paid purchase reached the game exactly once (through
// Restore or the claim): the driver's inventory, which grants once per
// purchase id, holds exactly the purchases the service has as claimed.
// A purchase handed to the game twice counts as doubled in the table, per
// purchase id, whether or not the game's purchase-id check refused it. One
// process never hands a purchase twice; across a kill it may: the client
// hands a purchase over before it strikes it off its claims journal, so a
// kill between the two hands it over again at the next start rather than
// lose it, and the game's check is what refuses the second. The
// service holds none unclaimed, and every save the service acknowledged
// loads back with the value that was saved.
#include <map>
#include <set>

#include "tests/chaos/ChaosFixture.h"

using testsupport::ChildProcess;

namespace {

using chaos::DRIVER_GAME;
using chaos::DRIVER_KEY;

/// The backend as the player of a device: its purchases and saves.
class BackendReader : public chaos::PlayerReader {
public:
    BackendReader(int port, const std::string& device)
        : PlayerReader(Through::Backend, port, DRIVER_GAME, DRIVER_KEY, device) {}
    long Count(int status) {
        auto list = Get("/v1/payments/purchases?status=" + std::to_string(status));
        return list && list->is_array() ? static_cast<long>(list->size()) : -1;
    }
    std::set<int64_t> Ids(int status) {
        std::set<int64_t> ids;
        if (auto list = Get("/v1/payments/purchases?status=" + std::to_string(status));
            list && list->is_array())
            for (auto& p : *list)
                ids.insert(p.value("id", int64_t{-1}));
        return ids;
    }
};

struct Heard {
    std::set<int64_t> inventory;       // as the last run told it, with its grants since
    long grantedAgain = 0;             // handed over again, refused by the game's id check
    std::map<int64_t, int> handed;     // purchase id -> times the client handed it to the game
    long twiceInOneRun = 0;            // handed twice by one process: no kill explains it
    std::map<std::string, int> saved;  // key -> value acknowledged last
    std::string device;
};

void Listen(const std::vector<std::string>& lines, Heard& into) {
    std::set<int64_t> thisRun;
    for (const std::string& line : lines) {
        auto j = chaos::ParseLine(line);
        const std::string event = j.value("event", "");
        if (event == "inventory") {
            into.inventory = j.value("purchases", std::set<int64_t>{});
            // Granted by a run killed before it said so: handed over once.
            for (int64_t id : into.inventory)
                if (!into.handed.contains(id))
                    into.handed[id] = 1;
        }
        if (event == "granted" || event == "granted-again") {
            const int64_t id = j.value("purchase", int64_t{-1});
            if (event == "granted")
                into.inventory.insert(id);
            else
                ++into.grantedAgain;
            ++into.handed[id];
            if (!thisRun.insert(id).second)
                ++into.twiceInOneRun;
        }
        if (event == "saved")
            into.saved[j.value("key", "")] = j.value("n", -1);
        if (event == "device")
            into.device = j.value("id", "");
    }
}

class KillPaymentsTest : public chaos::ChaosTest {
protected:
    std::unique_ptr<ChildProcess> StartDriver(const std::string& dataDir) {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{QV_CHAOS_DRIVER, "payments", "--data-dir", dataDir, "--game",
                                     DRIVER_GAME, "--key", DRIVER_KEY},
            env);
    }
    /// The store's notice that the player paid: a Pending purchase.
    bool Pay(const std::string& device) {
        httplib::Client c("127.0.0.1", service->port());
        nlohmann::json body = {
            {"game_id", DRIVER_GAME}, {"public_key", DRIVER_KEY}, {"product_id", "gems"}, {"device_id", device}};
        auto r = c.Post("/dev/purchases", body.dump(), "application/json");
        return r && r->status == 200;
    }
};

TEST_F(KillPaymentsTest, EveryPaidPurchaseReachesTheGameOnceAndEveryAcknowledgedSaveLoads) {
    RequireBrowser();
    StartService();
    const std::string data = folder + "/driver";
    Heard heard;
    long paid = 0;
    int runs = 0, kills = 0;

    // The first run makes the player (the store needs one to charge).
    {
        auto first = StartDriver(data);
        ++runs;
        ASSERT_TRUE(first->WaitForLine(
            [](const std::string& l) { return l.find("\"authorized\"") != std::string::npos; }, 60))
            << first->Output();
        ASSERT_NE(first->Kill(20), -1);
        ++kills;
        Listen(first->Lines(), heard);
    }
    ASSERT_FALSE(heard.device.empty());

    std::uniform_real_distribution<double> moment(0.2, 4.0);
    std::bernoulli_distribution payNow(0.6), aim(0.5);
    std::uniform_real_distribution<double> soon(0.0, 0.25);
    for (int kill = 1; kill < chaos::KillCount(); ++kill) {
        auto driver = StartDriver(data);
        ++runs;
        double first = moment(random), second = moment(random);
        bool paying = payNow(random);
        if (paying) {
            ASSERT_EQ(driver->Wait(first), -1) << driver->Output();
            const size_t mark = driver->Lines().size();
            ASSERT_TRUE(Pay(heard.device));
            ++paid;
            // Half of these kills aim at the moments just after the next
            // restore pass began: when the purchase's complete and claim
            // are on their way.
            if (aim(random)) {
                if (driver->WaitForLine(
                        [](const std::string& l) {
                            return l.find("\"restore-pass\"") != std::string::npos;
                        },
                        10, mark))
                    second = soon(random);
            }
        }
        int early = driver->Wait(second);
        ASSERT_EQ(early, -1) << "run " << kill << " ended by itself (status " << early << ")\n"
                             << driver->Output();
        int status = driver->Kill(20);
        ASSERT_NE(status, -1) << "run " << kill << " was not reaped within 20 s of SIGKILL";
        ++kills;
        Listen(driver->Lines(), heard);
    }
    ASSERT_TRUE(Pay(heard.device));  // one more that the last run finds
    ++paid;

    // The last run is left alone until the service holds no purchase that is
    // not claimed and the game has heard of as many as were paid.
    auto last = StartDriver(data);
    ++runs;
    BackendReader reader(service->port(), heard.device);
    ASSERT_TRUE(reader.signedIn());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Heard total;
    long claimed = 0, open = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        total = heard;
        Listen(last->Lines(), total);
        claimed = reader.Count(3);
        open = reader.Count(1) + reader.Count(2);
        if (open == 0 && claimed == paid && static_cast<long>(total.inventory.size()) >= paid)
            break;
        ASSERT_EQ(last->Wait(0.5), -1) << "the last run ended by itself\n" << last->Output();
    }
    // One more second in case a late grant would double one.
    last->Wait(1.5);
    total = heard;
    Listen(last->Lines(), total);
    std::string lastOutput = last->Output();
    last->Kill(20);

    const std::set<int64_t> claimedIds = reader.Ids(3);
    long granted = 0, phantom = 0, handedTwice = 0;
    for (int64_t id : total.inventory)
        (claimedIds.contains(id) ? granted : phantom) += 1;
    // Per purchase: one that the client handed over twice or more is doubled
    // once, whether or not the game's own check refused the second.
    for (const auto& [id, times] : total.handed)
        if (times >= 2 && claimedIds.contains(id))
            ++handedTwice;
    chaos::Tally purchases;
    purchases.what = "payments (purchases)";
    purchases.runs = runs;
    purchases.kills = kills;
    purchases.sent = paid;
    purchases.stored = granted;
    purchases.lost = static_cast<long>(claimedIds.size()) - granted;
    purchases.doubled = phantom + handedTwice;
    purchases.Print();
    std::printf("payments handed to the game again and refused by its purchase-id check: %ld\n",
                total.grantedAgain);
    EXPECT_EQ(open, 0) << "purchases left Pending or Completed at the service\n" << lastOutput;
    EXPECT_EQ(claimed, paid);
    EXPECT_EQ(static_cast<long>(total.inventory.size()), paid) << lastOutput;
    EXPECT_EQ(phantom, 0) << "the game granted purchases the service does not have as claimed";
    std::printf("payments handed to the game twice, across a kill: %ld of %ld\n", handedTwice, paid);
    EXPECT_EQ(total.twiceInOneRun, 0) << "one process handed a purchase to the game twice\n" << lastOutput;
    EXPECT_EQ(purchases.lost, 0) << lastOutput;

    // Every acknowledged save loads back.
    auto saves = reader.Get("/v1/saves?collection=chaos");
    ASSERT_TRUE(saves && saves->is_array());
    std::map<std::string, int> stored;
    for (auto& v : *saves) {
        auto value = nlohmann::json::parse(v.value("value", ""), nullptr, false);
        stored[v.value("key", "")] = value.is_object() ? value.value("n", -2) : -3;
    }
    chaos::Tally tally;
    tally.what = "saves (acknowledged)";
    tally.runs = runs;
    tally.kills = kills;
    for (auto& [key, n] : total.saved) {
        ++tally.sent;
        auto it = stored.find(key);
        bool ok = it != stored.end() && (key == "progress" ? it->second >= n : it->second == n);
        (ok ? tally.stored : tally.lost) += 1;
        EXPECT_TRUE(ok) << key << " was acknowledged with " << n << " but loads "
                        << (it == stored.end() ? std::string("nothing")
                                               : std::to_string(it->second));
    }
    tally.Print();
    EXPECT_GT(tally.sent, 0) << "some saves were acknowledged";
}

}  // namespace
