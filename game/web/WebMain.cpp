// The browser driver: the same start as the windowed one (title scene, the
// service client on the page's own origin), frames from the browser, and
// ?bot=perfect|random|none to let the headless runner's bots play.
#include <memory>
#include <string>

#include "game/GameScenes.h"
#include "game/HeadlessBot.h"
#include "game/QuorvelServiceHookup.h"
#include "quorvel/engine/browser/BrowserPlatform.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/device/HouseAdvertClient.h"
#include "quorvel/engine/store/FilePrefs.h"

namespace {
using quorvel::engine::browser::BrowserPlatform;

std::unique_ptr<defusal::HeadlessBot> BotFromAddress() {
    std::string kind = BrowserPlatform::QueryParameter("bot");
    std::string nickname = BrowserPlatform::QueryParameter("nickname");
    if (nickname.empty()) nickname = "WebBot";
    if (kind == "perfect") return std::make_unique<defusal::HeadlessBot>(defusal::BotKind::Perfect, 1, nickname);
    if (kind == "random") return std::make_unique<defusal::HeadlessBot>(defusal::BotKind::Random, 1, nickname);
    if (kind == "none") return std::make_unique<defusal::HeadlessBot>(defusal::BotKind::None, 1, nickname);
    return nullptr;
}
}  // namespace

int main() {
    if (!BrowserPlatform::Open()) return 1;
    // The service is the one that serves this page.
    std::string origin = BrowserPlatform::Origin();
    for (const char* name : {"page_url", "api_url", "cdn_url", "generator_url"})
        quorvel::engine::Settings::Set(name, origin);
    quorvel::engine::AdvertClient::Install(std::make_unique<quorvel::engine::HouseAdvertClient>());
    defusal::ServiceHookup::install(std::make_unique<defusal::QuorvelServiceHookup>());
    defusal::registerGameScenes({std::nullopt, nullptr});
    quorvel::engine::FilePrefs::Instance().SetScrambling(true);
    quorvel::engine::SceneManager::LoadSceneNow(defusal::SCENE_TITLE);

    static std::unique_ptr<defusal::HeadlessBot> bot = BotFromAddress();
    BrowserPlatform::Run([](float dt) {
        if (bot) bot->beforeFrame(dt);
    });
    return 0;
}
