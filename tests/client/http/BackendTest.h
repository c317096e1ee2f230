// Fixture of the backend client tests: a loopback server as the backend, a
// service object as task host, the request queue and the REST client, and
// frames run until something has happened.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "quorvel/client/core/Config.h"
#include "quorvel/client/http/QuorvelApi.h"
#include "quorvel/client/http/QuorvelApiRequestsManager.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/net/HttpClient.h"
#include "tests/engine/net/LoopbackServer.h"
#include "tests/support/EngineTest.h"

namespace testsupport {

class BackendTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        quorvel::engine::Settings::Set("api_url", server.Url());
        config.GameId = "game1";
        config.PublicKey = "pk1";
        config.Environment = quorvel::Environment::Production;
        config.Platform = quorvel::Platform::AndroidGooglePlay;
    }

    void TearDown() override {
        server.Stop();  // before the derived test object, whose handler it may call, goes
        EngineTest::TearDown();
    }

    /// Builds the queue and the REST client from `config`, as start-up does.
    void Start() {
        host = quorvel::engine::GameObject::Create("Quorvel");
        queue = &quorvel::QuorvelApiRequestsManager::Create(config, host);
        api = std::make_unique<quorvel::QuorvelApi>(config);
    }

    // Runs frames until `done` holds; the short pause only lets the server
    // thread answer, it waits for no time-out.
    template <typename Pred>
    bool PumpUntil(Pred done, double maxSeconds = 10) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            RunFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    /// Runs frames until nothing is queued or in flight.
    bool Drain() {
        return PumpUntil([] { return quorvel::engine::HttpClient::Pending() == 0; });
    }

    LoopbackServer server;
    quorvel::Config config;
    quorvel::engine::GameObject* host = nullptr;
    quorvel::QuorvelApiRequestsManager* queue = nullptr;
    std::unique_ptr<quorvel::QuorvelApi> api;
};

}  // namespace testsupport
