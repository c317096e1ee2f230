// The quorvel-devserver program itself: it says where it listens, answers
// /healthz there, keeps its data across a restart and stops on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

namespace {

struct Running {
    pid_t pid = -1;
    int port = 0;
    std::string line;
};

// Starts the program and reads its first line of output.
Running Launch(const std::string& data) {
    int out[2];
    if (::pipe(out) != 0)
        return {};
    Running r;
    r.pid = ::fork();
    if (r.pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(QV_DEVSERVER_BINARY, QV_DEVSERVER_BINARY, "--port", "0", "--data", data.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        r.line += c;
    ::close(out[0]);
    std::smatch m;
    if (std::regex_match(r.line, m,
                         std::regex(R"(quorvel-devserver listening on http://127\.0\.0\.1:(\d+))")))
        r.port = std::stoi(m[1]);
    return r;
}

int Stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Process, ListensOnLoopbackKeepsDataAndStopsOnSigterm) {
    char pattern[] = "/tmp/qvproc-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    const std::string login =
        R"({"name":"demo","password":"demo-password","env":2,"game_id":")"
        R"(31cdb8e8-1381-46f5-8269-2d9297b2635c","public_key":"Mu5DKHJJTX9Pezl7P1Rv","platform":8})";

    Running first = Launch(dir);
    ASSERT_GT(first.pid, 0);
    ASSERT_GT(first.port, 0) << first.line;
    {
        httplib::Client client("127.0.0.1", first.port);
        auto health = client.Get("/healthz");
        ASSERT_TRUE(health);
        EXPECT_EQ(health->status, 200);
        auto r = client.Post("/v1/auth/name", login, "application/json");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        const std::string token = nlohmann::json::parse(r->body).value("accessToken", "");
        auto saved =
            client.Post("/v1/saves", {{"Authorization", "Bearer " + token}, {"data-version", "-1"}},
                        R"({"collection":"c","key":"k","value":"kept"})", "application/json");
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->status, 200);
    }
    EXPECT_EQ(Stop(first.pid), 0);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir) / "devserver.sqlite3"));

    Running second = Launch(dir);
    ASSERT_GT(second.port, 0) << second.line;
    {
        httplib::Client client("127.0.0.1", second.port);
        auto r = client.Post("/v1/auth/name", login, "application/json");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        const std::string token = nlohmann::json::parse(r->body).value("accessToken", "");
        auto loaded = client.Get(
            "/v1/"
            "saves?collection=c&key=k&env=2&platform=8&game_id=31cdb8e8-1381-46f5-8269-"
            "2d9297b2635c&"
            "public_key=Mu5DKHJJTX9Pezl7P1Rv",
            {{"Authorization", "Bearer " + token}});
        ASSERT_TRUE(loaded);
        EXPECT_EQ(nlohmann::json::parse(loaded->body)[0]["value"], "kept");
    }
    EXPECT_EQ(Stop(second.pid), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
