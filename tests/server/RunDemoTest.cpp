// tools/run-demo (what `make run` starts) with the real service and a
// stand-in game that stays up until it is told to end: a game that ends by
// itself ends the demo with the service stopped, and so does a Ctrl-C (the
// terminal's SIGINT to the demo's process group), as a normal end, with a
// line that says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/FreePort.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct DemoRun {
    int status = -1;
    std::string said;
};

class RunDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qvrundemo-XXXXXX";
        dir = ::mkdtemp(pattern);
        build = dir / "build";
        fs::create_directories(build / "game");
        fs::create_directories(build / "server");
        fs::create_symlink(QV_DEVSERVER_BINARY, build / "server" / "quorvel-devserver");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void InstallGame(const std::string& script) {
        std::ofstream(build / "game" / "defusal") << "#!/bin/sh\n" << script;
        fs::permissions(build / "game" / "defusal", fs::perms::owner_all);
    }

    // Runs the demo in a process group of its own, as a shell's job is; once it
    // has said `interruptAfter` (when given) the whole group gets a SIGINT,
    // as a Ctrl-C on the terminal sends it.
    DemoRun Run(const std::string& interruptAfter) {
        DemoRun run;
        // The port was free a moment ago; another program may take it first.
        for (int attempt = 0; attempt < 3; ++attempt) {
            run = RunOnce(interruptAfter, testsupport::FreeLoopbackPort());
            if (run.said.find("already answers") == std::string::npos &&
                run.said.find("is in use") == std::string::npos)
                break;
        }
        return run;
    }

    DemoRun RunOnce(const std::string& interruptAfter, int port) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        const std::string xdg = "XDG_DATA_HOME=" + (dir / "xdg").string();
        const std::string portSetting = "QUORVEL_DEVSERVER_PORT=" + std::to_string(port);
        const std::string script = std::string(QV_SOURCE_DIR) + "/tools/run-demo";
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::close(out[0]);
            ::close(out[1]);
            ::execl("/usr/bin/env", "env", "DISPLAY=:99", xdg.c_str(), portSetting.c_str(), "timeout", "120",
                    script.c_str(), build.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(pid, pid);
        ::close(out[1]);
        DemoRun run;
        bool interrupted = interruptAfter.empty();
        auto deadline = std::chrono::steady_clock::now() + 150s;
        char chunk[512];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                ssize_t n = ::read(out[0], chunk, sizeof chunk);
                if (n <= 0) break;
                run.said.append(chunk, static_cast<size_t>(n));
            }
            if (!interrupted && run.said.find(interruptAfter) != std::string::npos) {
                interrupted = true;
                ::kill(-pid, SIGINT);
            }
        }
        ::close(out[0]);
        ::waitpid(pid, &run.status, 0);
        return run;
    }

    fs::path dir, build;
};

TEST_F(RunDemoTest, AGameThatEndsStopsTheServiceAndSaysSo) {
    InstallGame("exit 0\n");
    DemoRun run = Run("");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.said;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.said;
    EXPECT_NE(run.said.find("run-demo: stopping the reference service (pid "), std::string::npos) << run.said;
    EXPECT_NE(run.said.find("run-demo: reference service stopped"), std::string::npos) << run.said;
}

TEST_F(RunDemoTest, CtrlCIsANormalEndThatStopsTheGameAndTheService) {
    // The game stays up until it is told to end, and then ends as the window
    // build does on a quit request.
    InstallGame("trap 'echo \"game: asked to end\"; exit 0' TERM\necho 'game: up'\nwhile :; do sleep 0.1; done\n");
    DemoRun run = Run("game: up");
    ASSERT_TRUE(WIFEXITED(run.status)) << "the demo did not end by itself: " << run.said;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.said;
    EXPECT_NE(run.said.find("game: asked to end"), std::string::npos) << run.said;
    EXPECT_NE(run.said.find("run-demo: reference service stopped"), std::string::npos) << run.said;
    EXPECT_NE(run.said.find("run-demo: stopped by Ctrl-C"), std::string::npos) << run.said;
}

}  // namespace
