// What one install keeps for itself, tried on real processes: the device id
// is the data folder's across restarts and another folder's is another, and
// what killed processes leave (a prefs temporary, a browser profile) is
// removed at the next start while what live processes hold stays.
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "tests/chaos/ChaosFixture.h"

namespace fs = std::filesystem;
using testsupport::ChildProcess;

namespace {

// Running and not a zombie waiting for its reaper.
bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

class InstallTest : public chaos::ChaosTest {
protected:
    /// The device id a fresh start of a process on `dataDir` reports.
    std::string DeviceIdOf(const std::string& dataDir) {
        ChildProcess p({QV_CHAOS_DRIVER, "device-id", "--data-dir", dataDir}, env);
        std::string id;
        EXPECT_TRUE(p.WaitForLine(
            [&](const std::string& l) {
                auto j = chaos::ParseLine(l);
                if (j.value("event", "") != "device")
                    return false;
                id = j.value("id", "");
                return true;
            },
            20))
            << p.Output();
        EXPECT_EQ(p.Wait(20), 0) << p.Output();
        return id;
    }

    /// A started driver part once it printed `event`; its line's JSON.
    nlohmann::json Started(ChildProcess& p, const std::string& event) {
        nlohmann::json got = nlohmann::json::object();
        EXPECT_TRUE(p.WaitForLine(
            [&](const std::string& l) {
                auto j = chaos::ParseLine(l);
                if (j.value("event", "") != event)
                    return false;
                got = j;
                return true;
            },
            30))
            << p.Output();
        return got;
    }
};

TEST_F(InstallTest, TheDeviceIdBelongsToTheDataFolderAcrossRestarts) {
    const std::string a = folder + "/install-a", b = folder + "/install-b";
    std::string first = DeviceIdOf(a);
    ASSERT_EQ(first.size(), 64u);
    EXPECT_EQ(DeviceIdOf(a), first) << "a restart on the same folder is the same device";
    EXPECT_EQ(DeviceIdOf(a), first);
    std::string other = DeviceIdOf(b);
    EXPECT_EQ(other.size(), 64u);
    EXPECT_NE(other, first) << "another data folder on the same machine is another device";
    EXPECT_TRUE(fs::exists(a + "/install-id"));

    // Starts racing on a new folder agree on one id.
    const std::string c = folder + "/install-c";
    std::vector<std::unique_ptr<ChildProcess>> racers;
    for (int i = 0; i < 4; ++i)
        racers.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{QV_CHAOS_DRIVER, "device-id", "--data-dir", c}, env));
    std::set<std::string> ids;
    for (auto& r : racers) {
        Started(*r, "device");
        ASSERT_EQ(r->Wait(20), 0) << r->Output();
        for (auto& l : r->Lines())
            if (auto j = chaos::ParseLine(l); j.value("event", "") == "device")
                ids.insert(j.value("id", ""));
    }
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(DeviceIdOf(c), *ids.begin());
    EXPECT_EQ(ids.count(first), 0u);
}

TEST_F(InstallTest, AKilledWritersTemporaryIsRemovedAtTheNextStartALiveOnesStays) {
    const std::string data = folder + "/prefs-litter";
    ChildProcess killed({QV_CHAOS_DRIVER, "hold-temp", "--data-dir", data}, env);
    std::string killedTmp = Started(killed, "holding").value("path", "");
    ASSERT_FALSE(killedTmp.empty());
    ASSERT_TRUE(WIFSIGNALED(killed.Kill())) << "killed with SIGKILL";
    ChildProcess live({QV_CHAOS_DRIVER, "hold-temp", "--data-dir", data}, env);
    std::string liveTmp = Started(live, "holding").value("path", "");
    ASSERT_TRUE(fs::exists(killedTmp));
    ASSERT_TRUE(fs::exists(liveTmp));
    // Names that only look alike are not litter.
    const std::vector<std::string> bystanders = {"prefs.dat.tmp", "prefs.dat.tmp12x",
                                                 "prefs.dat.tmp-3", "other.dat.tmp1", "prefs.dat"};
    for (auto& name : bystanders)
        std::ofstream(data + "/" + name) << "keep";

    EXPECT_EQ(DeviceIdOf(data).size(), 64u);  // a start that reads the store
    EXPECT_FALSE(fs::exists(killedTmp)) << "the dead writer's temporary goes";
    EXPECT_TRUE(fs::exists(liveTmp)) << "a running writer's temporary stays";
    for (auto& name : bystanders)
        EXPECT_TRUE(fs::exists(data + "/" + name)) << name;
}

TEST_F(InstallTest, AKilledGamesBrowserProfileIsRemovedAtTheNextStartALiveOnesStays) {
    RequireBrowser();
    const std::string data = folder + "/browser-litter";
    ChildProcess live({QV_CHAOS_DRIVER, "browser", "--data-dir", data}, env);
    std::string liveProfile = Started(live, "browser").value("profile", "");
    ChildProcess killed({QV_CHAOS_DRIVER, "browser", "--data-dir", data}, env);
    auto killedLine = Started(killed, "browser");
    std::string killedProfile = killedLine.value("profile", "");
    pid_t browserPid = killedLine.value("pid", 0);
    ASSERT_FALSE(liveProfile.empty());
    ASSERT_FALSE(killedProfile.empty());
    ASSERT_TRUE(WIFSIGNALED(killed.Kill()));
    // The browser goes with its game; wait for that, with a deadline.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Running(browserPid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(Running(browserPid)) << "the killed game's browser still runs";
    ASSERT_TRUE(fs::exists(killedProfile));

    ChildProcess next({QV_CHAOS_DRIVER, "browser", "--data-dir", data}, env);
    std::string nextProfile = Started(next, "browser").value("profile", "");
    EXPECT_FALSE(fs::exists(killedProfile)) << "the killed game's profile goes";
    EXPECT_TRUE(fs::exists(liveProfile)) << "a running game's profile stays";
    EXPECT_TRUE(fs::exists(nextProfile));
    EXPECT_NE(nextProfile, killedProfile);
}

}  // namespace
