// The client started for a benchmark: a fresh data folder, a manual clock,
// the scripted page as web view, and the page ready for commands.
#pragma once

#include <stdlib.h>

#include <memory>

#include "bench/support/DataFolder.h"
#include "quorvel/client/core/Config.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/engine/core/Clock.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/web/ScriptedWebView.h"

namespace benchsupport {

inline quorvel::engine::ScriptedWebView& StartScriptedClient(std::shared_ptr<quorvel::engine::ManualClock>& clock) {
    quorvel::engine::Settings::Set("data_dir", NewDataFolder());
    quorvel::engine::Settings::Set("page_url", "http://127.0.0.1:9/page");
    quorvel::engine::Log::SetConsole(false);
    clock = std::make_shared<quorvel::engine::ManualClock>();
    quorvel::engine::Time::SetClock(clock);
    quorvel::engine::ScriptedWebView::Install();
    auto config = std::make_shared<quorvel::Config>();
    config->GameId = "g";
    config->PublicKey = "k";
    quorvel::MainController::Init(config);
    auto* page = quorvel::engine::ScriptedWebView::Last();
    quorvel::engine::Loop::Frame(0.016f);  // the page loads
    page->DispatchMessage("quorvel://qv_ready");
    return *page;
}

}  // namespace benchsupport
