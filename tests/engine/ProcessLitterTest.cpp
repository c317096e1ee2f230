// Litter named after a process: what a dead process left goes, what this or
// a live process holds stays, names that only look alike stay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "quorvel/engine/core/ProcessLitter.h"
#include "quorvel/engine/store/DataFolder.h"
#include "tests/support/EngineTest.h"

namespace fs = std::filesystem;
using quorvel::engine::ProcessLitter;

namespace {

// The id of a process that has ended and been reaped.
pid_t DeadPid() {
    // The child leaves through _exit, so it runs none of the exit handlers and flushes none of the
    // buffers it copied from the test process.
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    // Until it is waited for, an ended child stays a zombie that still holds its id, so the id
    // counts as dead only after this call.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

class ProcessLitterTest : public testsupport::EngineTest {};

TEST_F(ProcessLitterTest, OnlyWhatDeadProcessesLeftIsRemoved) {
    const pid_t dead = DeadPid();
    ASSERT_FALSE(ProcessLitter::IsAlive(dead));
    ASSERT_TRUE(ProcessLitter::IsAlive(::getpid()));
    ASSERT_TRUE(ProcessLitter::IsAlive(1)) << "another user's live process counts as live";
    const std::string d = std::to_string(dead), me = std::to_string(::getpid());
    // With a dead id of 4321, only "prefs.dat.tmp4321" goes. "prefs.dat.tmp4321x" stays because
    // the id must reach the end of the name, and 0 and 9999999999 stay although they are all
    // digits; the latter is above 2147483647, the largest 32-bit id.
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {{"prefs.dat.tmp" + d, true},        {"prefs.dat.tmp" + me, false},
                 {"prefs.dat.tmp1", false},          {"prefs.dat.tmp", false},
                 {"prefs.dat.tmp" + d + "x", false}, {"prefs.dat", false},
                 {"other.dat.tmp" + d, false},       {"prefs.dat.tmp0", false},
                 {"prefs.dat.tmp9999999999", false}};
    for (auto& c : cases)
        std::ofstream(dataDir + "/" + c.name) << "x";
    // The argument is the data file's own path, and its name limits the sweep: "other.dat.tmp"
    // with the same dead id stays.
    quorvel::engine::DataFolder::RemoveDeadWritersTemporaries(dataDir + "/prefs.dat");
    for (auto& c : cases)
        EXPECT_EQ(!fs::exists(dataDir + "/" + c.name), c.removed) << c.name;
}

TEST_F(ProcessLitterTest, FoldersWithASeparatorGoWithWhatTheyHold) {
    const std::string d = std::to_string(DeadPid());
    fs::create_directories(dataDir + "/qv-chromium-" + d + "-abc/Default");
    std::ofstream(dataDir + "/qv-chromium-" + d + "-abc/Default/Cookies") << "x";
    fs::create_directories(dataDir + "/qv-chromium-" + std::to_string(::getpid()) + "-def");
    fs::create_directories(dataDir + "/qv-chromium-" + d);    // no separator: not ours
    fs::create_directories(dataDir + "/qv-chromium-Xy12ab");  // the old unnamed form: unknown owner
    // The result counts matching folders, not what they hold: the one removed here contains
    // Default/Cookies and still counts as 1.
    EXPECT_EQ(ProcessLitter::RemoveDead(dataDir, "qv-chromium-", '-'), 1);
    EXPECT_FALSE(fs::exists(dataDir + "/qv-chromium-" + d + "-abc"));
    EXPECT_TRUE(fs::exists(dataDir + "/qv-chromium-" + std::to_string(::getpid()) + "-def"));
    EXPECT_TRUE(fs::exists(dataDir + "/qv-chromium-" + d));
    EXPECT_TRUE(fs::exists(dataDir + "/qv-chromium-Xy12ab"));
    // A folder that does not exist gives a count of 0, not an exception.
    EXPECT_EQ(ProcessLitter::RemoveDead(dataDir + "/missing", "qv-chromium-", '-'), 0);
}

}  // namespace
