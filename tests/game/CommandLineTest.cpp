// The real `defusal` program: its output lines arrive whole while it runs and
// survive a kill, and both command lines refuse bad values and a data folder
// that cannot be written with exit code 2 before anything plays.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/EngineTest.h"

#ifdef QV_DEFUSAL_BINARY

namespace {

struct Child {
    pid_t pid = -1;
    int out = -1;  // stdout and stderr together
};

Child Start(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    Child c;
    c.pid = ::fork();
    if (c.pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        std::string program = QV_DEFUSAL_BINARY;
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // No display for the window build, so a refused option is the only way out with 2.
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    c.out = fds[0];
    return c;
}

// Reads what is there within `seconds`; false when the deadline passed
// before `enough` said yes (or the pipe closed first).
template <typename Enough>
bool ReadUntil(int fd, std::string& got, double seconds, Enough enough) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!enough(got)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            return enough(got);
        got.append(buf, static_cast<size_t>(n));
    }
    return true;
}

int WaitExit(pid_t pid, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

size_t Lines(const std::string& s) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

class CommandLineTest : public testsupport::EngineTest {};

TEST_F(CommandLineTest, AKilledHeadlessRunHasWrittenOnlyWholeLines) {
    // A long run of many games: far more output than a pipe buffer holds.
    Child c = Start({"--headless", "--bot", "random", "--fps", "3", "--seconds", "864000",
                     "--nickname", "Robo", "--data-dir", dataDir});
    ASSERT_GT(c.pid, 0);
    std::string got;
    bool enough = ReadUntil(c.out, got, 60, [](const std::string& s) { return Lines(s) >= 300; });
    ::kill(c.pid, SIGKILL);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    ReadUntil(c.out, got, 5,
              [](const std::string&) { return false; });  // what was left in the pipe
    ::close(c.out);
    ASSERT_TRUE(enough) << "fewer than 300 lines within 60 s:\n" << got.substr(0, 2000);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), '\n') << "the kill cut a line: ..."
                                << got.substr(got.size() - std::min<size_t>(200, got.size()));
    std::istringstream in(got);
    size_t parsed = 0;
    for (std::string line; std::getline(in, line); ++parsed)
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    EXPECT_GE(parsed, 300u);
}

TEST_F(CommandLineTest, BadValuesAndAnUnwritableDataFolderExitWithTwoBeforeAnythingPlays) {
    const std::string plain = dataDir + "/plain-file";
    std::ofstream(plain) << "x";
    const struct {
        std::vector<std::string> args;
        std::string says;
    } refused[] = {
        {{"--nickname", "ab"}, "--nickname needs at least 3"},
        {{"--seed", "-1"}, "'-1'"},
        {{"--width", "99999999999"}, "'99999999999'"},
        {{"--data-dir", plain + "/below"}, "data folder"},
        {{"--headless", "--nickname", "ab"}, "--nickname needs at least 3"},
        {{"--headless", "--seed", "-1"}, "'-1'"},
        {{"--headless", "--data-dir", plain}, "data folder"},
    };
    for (const auto& r : refused) {
        Child c = Start(r.args);
        ASSERT_GT(c.pid, 0);
        std::string got;
        ReadUntil(c.out, got, 30, [](const std::string&) { return false; });
        ::close(c.out);
        std::string shown;
        for (const auto& a : r.args)
            shown += a + " ";
        EXPECT_EQ(WaitExit(c.pid, 30), 2) << shown << "\n" << got;
        // An output line starts a line with "{" (the usage text indents its examples).
        EXPECT_TRUE(got.find("\n{") == std::string::npos && got.rfind("{", 0) != 0) << shown << " played:\n" << got;
        EXPECT_NE(got.find(r.says), std::string::npos) << shown << "\n" << got;
    }
}

}  // namespace

#endif
