// The fixture of the example screens' end-to-end tests: the reference
// service as a child process on 127.0.0.1 with a fresh database, the real
// Chromium web view (a failure in CI when it is missing, a skip elsewhere),
// frames on real time, and a second player that talks to the service's
// page API directly.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "DevServerProcess.h"
#include "examples/ExampleScenes.h"
#include "examples/ExampleSettings.h"
#include "quorvel/client/core/Auth.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/web/BrowserProcess.h"
#include "quorvel/engine/web/ChromiumWebView.h"
#include "tests/support/EngineTest.h"

namespace examplestest {

inline bool InCi() {
    const char* ci = ::getenv("CI");
    return ci && std::string(ci) == "true";
}

/// Another player of the examples' game, signed in as a guest through the
/// page API (as the page of a second device would be).
class OtherPlayer {
public:
    OtherPlayer(int port, const std::string& device, const std::string& name)
        : m_Client("127.0.0.1", port) {
        nlohmann::json body = {{"game_id", examples::ExampleSettings::DEFAULT_GAME_ID},
                               {"public_key", examples::ExampleSettings::DEFAULT_PUBLIC_KEY},
                               {"device_id", device},
                               {"display_name", name}};
        auto r = m_Client.Post("/page/auth/guest", body.dump(), "application/json");
        if (r && r->status == 200) {
            auto j = nlohmann::json::parse(r->body);
            m_Token = j.value("token", "");
            id = j["player"].value("quorvel_id", "");
        }
    }
    bool signedIn() const { return !m_Token.empty(); }

    /// POSTs to the page API; the answer's JSON, none on a failure.
    std::optional<nlohmann::json> Post(const std::string& path, const nlohmann::json& body) {
        auto r = m_Client.Post(path, {{"Authorization", "Bearer " + m_Token}}, body.dump(),
                               "application/json");
        if (!r || r->status != 200)
            return std::nullopt;
        return nlohmann::json::parse(r->body, nullptr, false);
    }
    std::optional<nlohmann::json> Get(const std::string& path) {
        auto r = m_Client.Get(path, {{"Authorization", "Bearer " + m_Token}});
        if (!r || r->status != 200)
            return std::nullopt;
        return nlohmann::json::parse(r->body, nullptr, false);
    }

    std::string id;

private:
    httplib::Client m_Client;
    std::string m_Token;
};

class ExamplesTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (quorvel::engine::BrowserProcess::Locate().empty()) {
            if (InCi())
                FAIL() << "no Chromium to run the examples with (CI needs chromium-headless-shell)";
            GTEST_SKIP() << "chromium-headless-shell is not installed";
        }
        m_Service = std::make_unique<e2e::DevServerProcess>(QV_DEVSERVER_BINARY, QV_GAMES_FILE,
                                                            dataDir + "/devserver");
        port = m_Service->port();
        ASSERT_GT(port, 0) << "the reference service did not start: " << m_Service->firstLine;
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        quorvel::engine::Settings::Set("page_url", base);
        quorvel::engine::Settings::Set("api_url", base);
        quorvel::engine::Settings::Set("cdn_url", base);
        quorvel::engine::Settings::Set("generator_url", base);
        quorvel::engine::ChromiumWebView::InstallAsFactory();
        examples::registerExampleScenes();
    }

    void TearDown() override {
        m_Service.reset();
        EngineTest::TearDown();
    }

    /// Loads a screen and runs its first frame.
    void OpenScreen(const char* scene) {
        quorvel::engine::SceneManager::LoadSceneNow(scene);
        Frame();
    }

    /// One frame of the real time passed since the last one.
    void Frame() {
        auto now = std::chrono::steady_clock::now();
        double dt = m_Last ? std::chrono::duration<double>(now - *m_Last).count() : 1.0 / 60;
        m_Last = now;
        clock->Advance(dt);
        quorvel::engine::Loop::Frame(static_cast<float>(dt));
    }

    /// Runs frames until `done` holds or `seconds` of real time passed.
    bool WaitUntil(const std::function<bool()>& done, double seconds = 30) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Frame();
        }
        return true;
    }

    bool WaitForLog(const std::string& text, double seconds = 30) {
        return WaitUntil([&] { return log.Has(text); }, seconds);
    }

    /// Signs the examples' demo account in, as the page's "Sign in" does.
    void SignIn() {
        examples::ExampleSettings::LoginWithCredentials();
        ASSERT_TRUE(WaitUntil([] { return quorvel::QuorvelSystem::IsAuthorized(); }))
            << "the demo account was not signed in\n"
            << LogText();
    }

    /// Every line logged so far, for failure messages.
    std::string LogText() const {
        std::string all;
        for (const auto& l : log.Lines())
            all += "  " + l.text + "\n";
        return all;
    }

    static quorvel::engine::GameObject* Find(const char* name) { return quorvel::engine::GameObject::Find(name); }

    quorvel::engine::LogCapture log;
    int port = 0;

private:
    std::unique_ptr<e2e::DevServerProcess> m_Service;
    std::optional<std::chrono::steady_clock::time_point> m_Last;
};

}  // namespace examplestest
