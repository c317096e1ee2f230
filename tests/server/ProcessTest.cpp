// The quorvel-devserver program itself: it says where it listens, answers
// /healthz there, keeps its data across a restart and stops on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/ServiceProcess.h"

namespace {

// The program with its defaults but the port and the data folder.
std::unique_ptr<testsupport::ServiceProcess> Launch(const std::string& data) {
    return std::make_unique<testsupport::ServiceProcess>(QV_DEVSERVER_BINARY,
                                                         std::vector<std::string>{"--data", data});
}

// Saves a value through one process, stops it, and reads the value back through a second process
// on the same folder. Only the folder links the two: the second run has its own port and logs in
// again for its own token.
TEST(Process, ListensOnLoopbackKeepsDataAndStopsOnSigterm) {
    char pattern[] = "/tmp/qvproc-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    const std::string login =
        R"({"name":"demo","password":"demo-password","env":2,"game_id":")"
        R"(31cdb8e8-1381-46f5-8269-2d9297b2635c","public_key":"Mu5DKHJJTX9Pezl7P1Rv","platform":8})";

    auto first = Launch(dir);
    ASSERT_GT(first->pid(), 0);
    // Printing the first line shows what the program said instead of announcing a port.
    ASSERT_GT(first->port(), 0) << first->firstLine;
    {
        // The inner scope destroys the client before the service is stopped.
        httplib::Client client("127.0.0.1", first->port());
        auto health = client.Get("/healthz");
        ASSERT_TRUE(health);
        EXPECT_EQ(health->status, 200);
        auto r = client.Post("/v1/auth/name", login, "application/json");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        // A missing token becomes an empty string, so the save below is what fails, with a status
        // other than 200.
        const std::string token = nlohmann::json::parse(r->body).value("accessToken", "");
        auto saved =
            client.Post("/v1/saves", {{"Authorization", "Bearer " + token}, {"data-version", "-1"}},
                        R"({"collection":"c","key":"k","value":"kept"})", "application/json");
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->status, 200);
    }
    // The first process has to be finished before the second one opens the same database, so the
    // stop comes before the second launch.
    EXPECT_EQ(first->Stop(), 0);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir) / "devserver.sqlite3"));

    auto second = Launch(dir);
    ASSERT_GT(second->port(), 0) << second->firstLine;
    {
        httplib::Client client("127.0.0.1", second->port());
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
        // Reads the first row of the answer; the collection and key in the request match just the
        // one value saved above.
        EXPECT_EQ(nlohmann::json::parse(loaded->body)[0]["value"], "kept");
    }
    EXPECT_EQ(second->Stop(), 0);
    // The error code overload keeps a failed clean-up from throwing out of a test that has already
    // made its checks.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
