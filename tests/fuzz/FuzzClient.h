// The client started once per fuzz process on the scripted page, ready for
// commands, for the targets that go through the client's real dispatch.
#pragma once

#include <memory>
#include <string>

#include "quorvel/client/core/Config.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/device/Device.h"
#include "quorvel/engine/web/ScriptedWebView.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fuzzsupport {

inline quorvel::engine::ScriptedWebView& ScriptedClient() {
    static quorvel::engine::ScriptedWebView* page = [] {
        SetUp();
        // An "open_url" message must not start a browser.
        quorvel::engine::Device::SetUrlOpener([](const std::string&) { return true; });
        quorvel::engine::ScriptedWebView::Install();
        auto config = std::make_shared<quorvel::Config>();
        config->GameId = "3f1e7c52-5a0e-4d8b-9f7a-2c61b0d4e9aa";
        config->PublicKey = "c2VjcmV0LWtleS1maXhlZA==";
        quorvel::MainController::Init(config);
        auto* p = quorvel::engine::ScriptedWebView::Last();
        if (!p)
            Fail("the client made no web view");
        quorvel::engine::Loop::Frame(0.016f);
        p->DispatchMessage("quorvel://qv_ready");
        return p;
    }();
    return *page;
}

/// One frame of 20 ms on the manual clock: results and queued work move on.
inline void Frame() {
    SetUp().Advance(0.02);
    quorvel::engine::Loop::Frame(0.02f);
}

}  // namespace fuzzsupport
