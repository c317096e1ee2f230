// The client started for a benchmark: a fresh data folder, a manual clock,
// the scripted page as web view, and the page ready for commands.
#pragma once

#include <stdlib.h>

#include <memory>

#include "client/core/Config.h"
#include "client/core/MainController.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/web/ScriptedWebView.h"

namespace benchsupport {

inline engine::ScriptedWebView& StartScriptedClient(std::shared_ptr<engine::ManualClock>& clock) {
    char tmpl[] = "/tmp/qvbench-XXXXXX";
    engine::Settings::Set("data_dir", ::mkdtemp(tmpl));
    engine::Settings::Set("page_url", "http://127.0.0.1:9/page");
    engine::Log::SetConsole(false);
    clock = std::make_shared<engine::ManualClock>();
    engine::Time::SetClock(clock);
    engine::ScriptedWebView::Install();
    auto config = std::make_shared<quorvel::Config>();
    config->GameId = "g";
    config->PublicKey = "k";
    quorvel::MainController::Init(config);
    auto* page = engine::ScriptedWebView::Last();
    engine::Loop::Frame(0.016f);  // the page loads
    page->DispatchMessage("quorvel://qv_ready");
    return *page;
}

}  // namespace benchsupport
