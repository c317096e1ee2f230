// The fixture of the client core tests: the engine fixture with the scripted
// page installed as the web view, and helpers that start the client and
// make the page ready.
#pragma once

#include <memory>
#include <string>

#include "quorvel/client/core/MainController.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/web/ScriptedWebView.h"
#include "tests/support/EngineTest.h"

namespace clienttest {

/// What every command the client sends the page starts with.
inline const std::string P = "window.globalReactFunctions.";

class ClientTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        quorvel::engine::Settings::Set("page_url", "http://127.0.0.1:9/page");
        quorvel::engine::ScriptedWebView::Install();
    }

    std::shared_ptr<quorvel::Config> MakeConfig(std::string gameId = "g", std::string key = "k") {
        auto c = std::make_shared<quorvel::Config>();
        c->GameId = std::move(gameId);
        c->PublicKey = std::move(key);
        return c;
    }

    /// Starts the client and returns its scripted page.
    quorvel::engine::ScriptedWebView& Start(std::shared_ptr<quorvel::Config> config = nullptr) {
        quorvel::MainController::Init(config ? config : MakeConfig());
        return *quorvel::engine::ScriptedWebView::Last();
    }

    /// Starts the client with a page that has reported "qv_ready".
    quorvel::engine::ScriptedWebView& StartReady() {
        auto& page = Start();
        RunFrames(1);
        page.DispatchMessage("quorvel://qv_ready");
        return page;
    }

    quorvel::QuorvelSystem& System() { return *quorvel::QuorvelSystem::Instance(); }
    size_t QueueSize() { return System().GetQueue().size(); }
    std::string Code(size_t i) { return System().GetQueue().at(i)->Code(); }
};

}  // namespace clienttest
