// The quorvel-devserver program as an operator meets it: a busy port is an
// error, not a second service on it; SIGTERM ends it at once even with a poll
// held; its data folder and database files are its user's alone, also after
// a restart over files an older version left readable.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/FreePort.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// These go into the games file and into each login, and the two must agree.
constexpr const char* HARDENING_GAME = "hardening-game";
constexpr const char* HARDENING_KEY = "hardening-key";

// Owns one child process and the read ends of its two pipes. Destroying it kills and reaps a child
// that still runs, so a failed assertion leaves no service behind.
struct Program {
    pid_t pid = -1;
    int out = -1;  // stdout
    int err = -1;  // stderr
    // Stays 0 unless the program printed its listening line.
    int port = 0;
    std::string firstLine;

    ~Program() {
        // The guard matters: kill with -1 would signal every process this user may signal.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            ::close(out);
        if (err >= 0)
            ::close(err);
    }
};

// Bytes of `fd` until a newline, the end, or the deadline.
std::string ReadLine(int fd, std::chrono::milliseconds deadline) {
    // One deadline covers the whole line; the time left is worked out anew for each byte, so a
    // slow writer cannot stretch it.
    const auto until = Clock::now() + deadline;
    std::string line;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return line;
        char c = 0;
        // Reading single bytes leaves all that follows the newline in the pipe. On a timeout or a
        // closed pipe the caller gets the part read so far.
        if (::read(fd, &c, 1) != 1 || c == '\n')
            return line;
        line += c;
    }
}

// Everything on `fd` until it closes or the deadline passes.
std::string ReadAll(int fd, std::chrono::milliseconds deadline) {
    std::string all;
    const auto until = Clock::now() + deadline;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return all;
        char chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // Zero means that every write end is closed. After the program has exited, this returns at
        // once with what it had written, without using up the deadline.
        if (n <= 0)
            return all;
        all.append(chunk, static_cast<size_t>(n));
    }
}

// Also returns a Program when the service failed to start, with port 0, so callers check the port.
// Passing 0 lets the system pick a free port.
std::unique_ptr<Program> Launch(const fs::path& games, const fs::path& data, int port) {
    int out[2], err[2];
    // O_CLOEXEC keeps these pipes out of programs launched later, which would otherwise hold them
    // open. The copies made by dup2 lack the flag, so the child's stdout and stderr survive execl.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return nullptr;
    auto p = std::make_unique<Program>();
    // Built before the fork, so the child only has to redirect its output and call execl.
    const std::string portText = std::to_string(port);
    p->pid = ::fork();
    if (p->pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execl(QV_DEVSERVER_BINARY, QV_DEVSERVER_BINARY, "--port", portText.c_str(), "--data",
                data.c_str(), "--games", games.c_str(), "--threads", "2", "--access-log", "off",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    p->out = out[0];
    p->err = err[0];
    // The parent's write ends are closed by now, so a child that dies early ends this wait at once
    // rather than after 60 s.
    p->firstLine = ReadLine(p->out, 60s);
    std::smatch m;
    // The whole line must match. One that ends in :40123 sets the port to 40123, which is how the
    // number is learned when 0 was asked for.
    if (std::regex_match(p->firstLine, m,
                         std::regex(R"(quorvel-devserver listening on http://127\.0\.0\.1:(\d+))")))
        p->port = std::stoi(m[1]);
    return p;
}

// The exit code once the program ends within `deadline`; nothing otherwise.
std::optional<int> WaitExit(Program& p, std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    while (Clock::now() < until) {
        int status = 0;
        const pid_t done = ::waitpid(p.pid, &status, WNOHANG);
        if (done == p.pid) {
            // The child is reaped and its number may be given to another process, so the
            // destructor must not signal it.
            p.pid = -1;
            // A death by signal is reported as the shell does it: SIGKILL, 9, gives 137. A program
            // that could not be executed gives 127.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

class ProcessHardening : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qvharden-XXXXXX";
        dir = ::mkdtemp(pattern);
        games = dir / "games.json";
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before any launch. The extra braces make games and accounts arrays of one object each.
        std::ofstream(games) << json{{"games",
                                      {{{"game_id", HARDENING_GAME},
                                        {"public_key", HARDENING_KEY},
                                        {"accounts",
                                         {{{"name", "demo"}, {"password", "demo-password"}}}}}}}}
                                    .dump();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The data folders of the tests lie under dir as well, so TearDown removes them with it.
    fs::path dir, games;
};

TEST_F(ProcessHardening, ASecondServiceOnABusyPortSaysSoAndExits) {
    auto first = Launch(games, dir / "one", 0);
    ASSERT_GT(first->port, 0) << first->firstLine;
    // It gets a data folder of its own, so the port is the only thing the two contend for.
    auto second = Launch(games, dir / "two", first->port);
    EXPECT_EQ(second->port, 0) << "the second service listens too: " << second->firstLine;
    const auto code = WaitExit(*second, 30s);
    ASSERT_TRUE(code) << "the second service kept running";
    EXPECT_EQ(*code, 1);
    // Read after the exit, when the pipe has ended and the message is complete.
    const std::string said = ReadAll(second->err, 5s);
    EXPECT_NE(said.find("port " + std::to_string(first->port) + " is in use"), std::string::npos)
        << said;
    // The first one still has every connection.
    httplib::Client client("127.0.0.1", first->port);
    auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
}

TEST_F(ProcessHardening, SigtermAnswersAHeldPollAndExitsAtOnce) {
    auto p = Launch(games, dir / "data", 0);
    ASSERT_GT(p->port, 0) << p->firstLine;
    httplib::Client client("127.0.0.1", p->port);
    auto guest = client.Post(
        "/page/auth/guest",
        json{{"game_id", HARDENING_GAME}, {"public_key", HARDENING_KEY}, {"device_id", "d"}, {"display_name", "D"}}
            .dump(),
        "application/json");
    ASSERT_TRUE(guest);
    ASSERT_EQ(guest->status, 200) << guest->body;
    const std::string token = json::parse(guest->body).value("token", "");
    const int port = p->port;
    auto poll = [port, token] {
        // Each poll runs on its own thread with its own client, since a shared one would not send
        // them side by side. Port and token are captured by value because the inner task outlives
        // the call to the outer lambda.
        return std::async(std::launch::async, [port, token] {
            httplib::Client own("127.0.0.1", port);
            // Longer than the 20 s hold, so the client does not give up first and report 0.
            own.set_read_timeout(60);
            // Both positions lie far beyond what this fresh service has stored, so there is
            // nothing to answer with and the poll has to wait.
            auto r =
                own.Get("/page/chat/poll?wait=1&after=999999&notices_after=999999&channels=general",
                        {{"Authorization", "Bearer " + token}});
            return r ? r->status : 0;
        });
    };
    // Five polls of one player at once: four are held, the last to arrive is
    // refused; that refusal says the four are waiting in the service.
    std::vector<std::future<int>> polls;
    for (int i = 0; i < 5; ++i)
        polls.push_back(poll());
    int refused = 0;
    const auto until = Clock::now() + 10s;
    // Each pass gives every poll 10 ms. The erase makes the iterator invalid, hence the break;
    // what remains in polls are the held ones.
    while (refused == 0 && Clock::now() < until)
        for (auto it = polls.begin(); it != polls.end(); ++it)
            if (it->wait_for(10ms) == std::future_status::ready) {
                refused = it->get();
                polls.erase(it);
                break;
            }
    // A service that answered at once would give 200 here, so the rest of the test would prove
    // nothing about held polls.
    ASSERT_EQ(refused, 429) << "the polls were not held";

    const auto signalled = Clock::now();
    ::kill(p->pid, SIGTERM);
    // A poll holds for 20 s; these deadlines only tell "at once" from "after it".
    for (auto& held : polls) {
        ASSERT_EQ(held.wait_for(5s), std::future_status::ready) << "a held poll was not answered";
        // A connection dropped by the shutdown would read as 0, so 200 shows a real answer.
        EXPECT_EQ(held.get(), 200);
    }
    const auto code = WaitExit(*p, 5s);
    ASSERT_TRUE(code) << "still running 5 s after SIGTERM";
    EXPECT_EQ(*code, 0);
    std::cout
        << "stopped "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled).count()
        << " ms after SIGTERM\n";
    EXPECT_NE(ReadAll(p->err, 5s).find("stopping on SIGTERM"), std::string::npos);
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    // 01000 lies outside the mask 0777, so a missing file can equal neither 0600 nor 0700.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 01000;
}

TEST_F(ProcessHardening, DataFolderAndDatabaseFilesAreTheOwnersAloneAcrossARestart) {
    // Neither new nor data exists yet: the program has to make both, and the modes of both are
    // checked.
    const fs::path data = dir / "new" / "data";
    const std::string login =
        json{{"name", "demo"},  {"password", "demo-password"}, {"env", 2},
             {"game_id", HARDENING_GAME}, {"public_key", HARDENING_KEY},           {"platform", 8}}
            .dump();
    const std::string ident =
        std::string("env=2&platform=8&game_id=") + HARDENING_GAME + "&public_key=" + HARDENING_KEY;
    // A failed login gives an empty token, which the callers assert on.
    auto tokenOf = [&](httplib::Client& client) {
        auto r = client.Post("/v1/auth/name", login, "application/json");
        return r && r->status == 200 ? json::parse(r->body).value("accessToken", "")
                                     : std::string();
    };
    {
        auto p = Launch(games, data, 0);
        ASSERT_GT(p->port, 0) << p->firstLine;
        httplib::Client client("127.0.0.1", p->port);
        const std::string token = tokenOf(client);
        ASSERT_FALSE(token.empty());
        for (const char* key : {"first", "second", "third"}) {
            auto saved = client.Post(
                "/v1/saves", {{"Authorization", "Bearer " + token}, {"data-version", "-1"}},
                json{{"collection", "c"}, {"key", key}, {"value", key}}.dump(), "application/json");
            ASSERT_TRUE(saved);
            ASSERT_EQ(saved->status, 200) << saved->body;
        }
        EXPECT_EQ(ModeOf(dir / "new"), 0700u);
        EXPECT_EQ(ModeOf(data), 0700u);
        // SQLite keeps the -wal and -shm files while the database is open and normally deletes
        // them at the last close, so the modes are read before SIGTERM.
        for (const char* file :
             {"devserver.sqlite3", "devserver.sqlite3-wal", "devserver.sqlite3-shm"})
            EXPECT_EQ(ModeOf(data / file), 0600u) << file;
        ::kill(p->pid, SIGTERM);
        // The first run must be gone before the mode is changed and the same folder is opened
        // again.
        ASSERT_TRUE(WaitExit(*p, 30s));
    }
    // As an older version left them.
    ::chmod((data / "devserver.sqlite3").c_str(), 0644);
    {
        auto p = Launch(games, data, 0);
        ASSERT_GT(p->port, 0) << p->firstLine;
        // Checked before any request, so the start alone has to narrow 0644 to 0600.
        EXPECT_EQ(ModeOf(data / "devserver.sqlite3"), 0600u);
        httplib::Client client("127.0.0.1", p->port);
        const std::string token = tokenOf(client);
        ASSERT_FALSE(token.empty());
        auto loaded = client.Get(("/v1/saves?collection=c&" + ident).c_str(),
                                 {{"Authorization", "Bearer " + token}});
        ASSERT_TRUE(loaded);
        // Broken JSON gives a discarded value instead of an exception, so the size check fails and
        // prints the body.
        const json rows = json::parse(loaded->body, nullptr, false);
        ASSERT_EQ(rows.size(), 3u) << loaded->body;
        // The keys were saved in alphabetical order, so this holds for rows sorted by key as well
        // as by time of saving.
        EXPECT_EQ(rows[0]["value"], "first");
        EXPECT_EQ(rows[1]["value"], "second");
        EXPECT_EQ(rows[2]["value"], "third");
        ::kill(p->pid, SIGTERM);
        ASSERT_TRUE(WaitExit(*p, 30s));
    }
}

}  // namespace
