// A small program on the real client for restart tests: it starts the
// client over a data folder (page that never confirms, backend given by
// --api), prints what the saved queues gave back, queues new reports, chat
// lines, guild experience, cloud saves and payment steps, and then quits, or hangs until the
// test kills it. With --confirm 1 the page is ready and confirms every
// report this run queued, so nothing is left in the saved queue.
//
//   client_queue_driver --data-dir DIR --api URL --tag T [--reports N]
//                       [--chats N] [--exp N] [--saves N] [--payments N] [--confirm 0|1]
//                       --then quit|hang
//
// Output, one JSON object per line, written through: {"restored":[codes]},
// {"queued":true,"report_ids":[ids of this run's reports],"chat_ids":[ids of its
// chat lines],"exp_ids":[ids of its additions]}, {"backend_sent":N}.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "quorvel/client/core/Chat.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/client/core/Social.h"
#include "quorvel/client/data/Storage.h"
#include "quorvel/client/http/Settings.h"
#include "quorvel/client/payments/DefaultSocial.h"
#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/Clock.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/net/HttpClient.h"
#include "quorvel/engine/web/ScriptedWebView.h"

namespace {

struct Options {
    std::string dataDir, api, tag, then = "quit";
    int reports = 0, chats = 0, exp = 0, saves = 0, payments = 0;
    bool confirm = false;
};

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--data-dir")
            o.dataDir = v;
        else if (k == "--api")
            o.api = v;
        else if (k == "--tag")
            o.tag = v;
        else if (k == "--then")
            o.then = v;
        else if (k == "--reports")
            o.reports = std::stoi(v);
        else if (k == "--chats")
            o.chats = std::stoi(v);
        else if (k == "--exp")
            o.exp = std::stoi(v);
        else if (k == "--saves")
            o.saves = std::stoi(v);
        else if (k == "--payments")
            o.payments = std::stoi(v);
        else if (k == "--confirm")
            o.confirm = v == "1";
        else
            return false;
    }
    return !o.dataDir.empty() && !o.api.empty() && !o.tag.empty() &&
           (o.then == "quit" || o.then == "hang");
}

void Print(const nlohmann::json& line) {
    std::cout << line.dump() << std::endl;  // through at once: the test may kill us next
}

std::shared_ptr<quorvel::engine::ManualClock> g_Clock;

void Frame() {
    constexpr float dt = 1.0f / 60.0f;
    g_Clock->Advance(dt);
    quorvel::engine::Loop::Frame(dt);
    // Real time for the loopback backend to answer.
    if (quorvel::engine::HttpClient::Pending() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Report ids are made from the tag so that every run's reports differ.
int TagNumber(const std::string& tag) {
    int n = 0;
    for (char c : tag)
        n = n * 31 + static_cast<unsigned char>(c);
    return (n & 0xFFFF) * 1000;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::cerr << "usage: client_queue_driver --data-dir DIR --api URL --tag T [--reports N] "
                     "[--chats N] [--exp N] "
                     "[--saves N] [--payments N] --then quit|hang\n";
        return 2;
    }
    quorvel::engine::Settings::Set("data_dir", o.dataDir);
    quorvel::engine::Settings::Set("secret_store", "file");
    quorvel::engine::Settings::Set("page_url", "http://127.0.0.1:9/page");
    quorvel::engine::Settings::Set("api_url", o.api);
    quorvel::engine::Settings::Set("cdn_url", o.api);
    g_Clock = std::make_shared<quorvel::engine::ManualClock>(std::chrono::system_clock::now());
    quorvel::engine::Time::SetClock(g_Clock);
    quorvel::engine::ScriptedWebView::Install();
    quorvel::Settings::SetAccessToken(quorvel::Environment::Development, "tok");

    auto config = std::make_shared<quorvel::Config>();
    config->GameId = "g";
    config->PublicKey = "k";
    quorvel::MainController::Init(config);
    for (int i = 0; i < 30; ++i)
        Frame();  // the saved page commands are appended after a moment

    nlohmann::json restored = nlohmann::json::array();
    for (const auto& c : quorvel::QuorvelSystem::Instance()->GetQueue()) {
        if (c->NeedToSave())
            restored.push_back({{"code", c->Code()}, {"id", c->ReqId()}});
    }
    Print({{"restored", restored}});
    auto* page = quorvel::engine::ScriptedWebView::Last();
    if (o.confirm) {
        if (!page) {
            std::cerr << "client_queue_driver: no page to confirm with\n";
            return 4;
        }
        page->DispatchMessage("quorvel://qv_ready");
    }

    const int base = TagNumber(o.tag);
    nlohmann::json reportIds = nlohmann::json::array();
    for (int i = 0; i < o.reports; ++i) {
        quorvel::Social::ReportAchievementProgress(base + i, 1);
        reportIds.push_back(quorvel::QuorvelSystem::Instance()->GetQueue().back()->ReqId());
    }
    nlohmann::json chatIds = nlohmann::json::array();
    for (int i = 0; i < o.chats; ++i) {
        quorvel::Chat::SendMessageToChannel("ch", o.tag + "-" + std::to_string(i));
        chatIds.push_back(quorvel::QuorvelSystem::Instance()->GetQueue().back()->ReqId());
    }
    nlohmann::json expIds = nlohmann::json::array();
    for (int i = 0; i < o.exp; ++i) {
        quorvel::Social::AddGuildExperience(1);
        expIds.push_back(quorvel::QuorvelSystem::Instance()->GetQueue().back()->ReqId());
    }
    for (int i = 0; i < o.saves; ++i) {
        quorvel::Storage::Save("c", o.tag + "-" + std::to_string(i), nlohmann::ordered_json(i));
    }
    auto adapter = quorvel::QuorvelSystem::GetSocialPlatform();
    for (int i = 0; i < o.payments; ++i) {
        adapter->CompletePurchase(base + i, nullptr);
        adapter->ClaimPurchase(base + i, nullptr);
    }
    // Eight seconds of frames: the backend queue stores what aged five
    // seconds, and the store commits it half a second later.
    for (int i = 0; i < 8 * 60; ++i)
        Frame();
    if (o.confirm) {
        for (const auto& id : reportIds)
            page->DispatchMessage("quorvel://request_reply?{\"id\":" + id.dump() +
                                  ",\"success\":true}");
        for (int i = 0; i < 60; ++i)
            Frame();  // the emptied queue is saved
    }
    Print({{"queued", true}, {"report_ids", reportIds}, {"chat_ids", chatIds}, {"exp_ids", expIds}});

    if (o.then == "quit") {
        quorvel::engine::App::Quit();
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::cerr << "client_queue_driver: nobody killed me within 60 seconds\n";
    return 3;
}
