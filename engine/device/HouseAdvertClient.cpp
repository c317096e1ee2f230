// The house advert: card, skip after two seconds, finished after five.
#include "quorvel/engine/device/HouseAdvertClient.h"

#include <algorithm>
#include <filesystem>

#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/RawImage.h"
#include "quorvel/engine/core/TextLabel.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/store/Resources.h"

namespace quorvel::engine {

namespace {
// Runs one full-screen advert at a time as a card object in the scene. Show builds the card from a
// tap-blocking backdrop, an image and a skip button with rising order values, then starts a timed
// task on it. That task and the skip button both end the advert through Finish, which removes the
// card and then reports the result to the listeners. A request that cannot load the card also goes
// through Finish, with no card to remove.
constexpr int CARD_ORDER = 10000;

}  // namespace

void HouseAdvertClient::AddListener(AdvertListener* listener) {
    if (listener && std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void HouseAdvertClient::RemoveListener(AdvertListener* listener) {
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

void HouseAdvertClient::Initialize(const std::string& gameId, bool testMode) {
    m_GameId = gameId;
    m_TestMode = testMode;
    m_Initialized = true;
    std::error_code ec;
    if (std::filesystem::exists(Resources::FullPath(CARD_RESOURCE), ec)) {
        // Listeners are called from a copy, because one may add or remove listeners in its
        // callback and that would invalidate the iteration. A listener removed during the round is
        // still called in it, so it must stay alive until then.
        auto listeners = m_Listeners;
        for (auto* l : listeners) l->OnAdvertReady(PLACEMENT);
    }
}

// The token expires with the object, so a card destroyed elsewhere reads as null instead of a
// dangling pointer.
GameObject* HouseAdvertClient::card() const { return m_CardLife.expired() ? nullptr : m_Card; }

void HouseAdvertClient::Show() {
    // Counted before the checks, so ignored and failed requests count too.
    ++m_ShowRequests;
    if (card()) return;  // one advert at a time
    std::error_code ec;
    bool loadable = m_Initialized && std::filesystem::exists(Resources::FullPath(CARD_RESOURCE), ec);
    if (!loadable) {
        auto listeners = m_Listeners;
        for (auto* l : listeners) l->OnAdvertError("The advert card could not be loaded");
        Finish(ShowResult::Failed);
        return;
    }
    m_Card = GameObject::Create("HouseAdvert");
    GameObject::DontDestroyOnLoad(m_Card);
    m_CardLife = m_Card->LifeToken();

    // A backdrop that takes every tap, so nothing behind the card reacts.
    auto* backdrop = m_Card->AddComponent<Button>();
    backdrop->layout = UiLayout::FullScreen();
    backdrop->order = CARD_ORDER;
    backdrop->visible = false;
    auto* image = m_Card->AddComponent<RawImage>();
    image->texture = CARD_TEXTURE;
    image->layout = UiLayout::FullScreen();
    image->order = CARD_ORDER + 1;
    auto* skip = m_Card->AddComponent<Button>();
    skip->label = "Skip";
    skip->layout = {{1.0f, 0.0f}, {-110, 60}, {160, 64}};
    skip->order = CARD_ORDER + 2;
    skip->visible = false;
    skip->interactable = false;
    skip->onClick = [this] { Skip(); };

    auto listeners = m_Listeners;
    for (auto* l : listeners) l->OnAdvertStarted(PLACEMENT);
    // The client and the button are passed as parameters because a coroutine copies those into its
    // own frame, while captures would die with this temporary lambda.
    m_Card->StartTask([](HouseAdvertClient* client, Button* skipButton) -> Task {
        co_await WaitRealtime(SKIP_AFTER);
        skipButton->visible = true;
        skipButton->interactable = true;
        co_await WaitRealtime(SHOW_SECONDS - SKIP_AFTER);
        client->Finish(ShowResult::Finished);
    }(this, skip));
}

void HouseAdvertClient::Skip() {
    if (card()) Finish(ShowResult::Skipped);
}

void HouseAdvertClient::Finish(ShowResult result) {
    // The card is cleared before the listeners run, so one of them can call Show again from
    // OnAdvertFinished.
    if (GameObject* c = card()) {
        GameObject::Destroy(c);
        m_CardLife.reset();
        m_Card = nullptr;
    }
    auto listeners = m_Listeners;
    for (auto* l : listeners) l->OnAdvertFinished(PLACEMENT, result);
}

}  // namespace quorvel::engine
