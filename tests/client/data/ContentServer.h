// A content server on 127.0.0.1 for the loader and storage tests: serves
// files from a table (status and body per path) and runs load tasks to their
// end with the manual clock, advancing time only while no transfer is in
// flight, so that the loader's 0.2-second polls never race the network.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/net/HttpClient.h"
#include "tests/engine/net/LoopbackServer.h"
#include "tests/support/EngineTest.h"

namespace testsupport {

class ContentServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
    };

    ContentServer() {
        m_Server.SetHandler([this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            auto it = m_Files.find(req.path);
            if (it == m_Files.end()) {
                res.status = 404;
                res.set_content("{\"error\":\"NotFound\"}", "application/json");
                return;
            }
            res.status = it->second.status;
            if (!it->second.body.empty()) res.set_content(it->second.body, "application/json");
        });
    }

    void Put(const std::string& path, std::string body, int status = 200) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Files[path] = Answer{status, std::move(body)};
    }
    void Remove(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Files.erase(path);
    }

    std::string Url() const { return m_Server.Url(); }
    /// Paths of the requests seen, in order.
    std::vector<std::string> Paths() const {
        std::vector<std::string> out;
        for (const auto& r : m_Server.Seen()) out.push_back(r.path);
        return out;
    }

private:
    LoopbackServer m_Server;
    std::mutex m_Mutex;
    std::map<std::string, Answer> m_Files;
};

/// A test with a content server: the client's content server setting
/// points at it.
class ContentTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        quorvel::engine::Settings::Set("cdn_url", cdn.Url());
    }

    /// Runs frames until `done` holds: frames of no game time while a
    /// transfer is in flight (the server thread answers meanwhile), else a
    /// frame of `step` seconds. False when `done` does not come within
    /// `maxSeconds` of game time or 10 seconds of real time.
    template <typename Pred>
    bool RunUntil(Pred done, double maxSeconds = 60, float step = 0.2f) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        double gameTime = 0;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || gameTime > maxSeconds) return false;
            if (quorvel::engine::HttpClient::Pending() > 0) {
                quorvel::engine::Loop::Frame(0);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            } else {
                clock->Advance(step);
                quorvel::engine::Loop::Frame(step);
                gameTime += step;
            }
        }
        return true;
    }

    ContentServer cdn;
};

}  // namespace testsupport
