// The advert manager: picks the platform's advert id, registers itself as
// the advert client's listener and starts the client; a failed advert is
// only logged, the game goes on at the title either way.
#include "game/AdsManager.h"

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/device/Device.h"

namespace defusal {

AdsManager::AdsManager() : gameID(quorvel::engine::Settings::Get(SETTING_GAME_ID, DEFAULT_GAME_ID)) {}

void AdsManager::Start() {
    // 1.
    switch (quorvel::engine::Device::Platform()) {
        case quorvel::engine::DevicePlatform::IOS:
            gameID = quorvel::engine::Settings::Get(SETTING_GAME_ID_IOS, DEFAULT_GAME_ID_IOS);
            break;
        case quorvel::engine::DevicePlatform::Android:
            gameID = quorvel::engine::Settings::Get(SETTING_GAME_ID_ANDROID, DEFAULT_GAME_ID_ANDROID);
            break;
        default:
            break;
    }
    m_Client = quorvel::engine::AdvertClient::Get();
    if (!m_Client)
        return;  // an app without an advert network shows none
    // 2.
    m_Client->AddListener(this);
    // 3.
    m_Client->Initialize(gameID, testMode);
}

void AdsManager::OnDestroy() {
    // The client outlives the scene; it must not call a destroyed listener.
    if (m_Client && m_Client == quorvel::engine::AdvertClient::Get())
        m_Client->RemoveListener(this);
    m_Client = nullptr;
}

void AdsManager::showAdvertisment() {
    if (auto* client = quorvel::engine::AdvertClient::Get())
        client->Show();
}

void AdsManager::OnAdvertReady(const std::string&) {}
void AdsManager::OnAdvertError(const std::string&) {}
void AdsManager::OnAdvertStarted(const std::string&) {}

void AdsManager::OnAdvertFinished(const std::string&, quorvel::engine::ShowResult result) {
    if (result == quorvel::engine::ShowResult::Failed)
        quorvel::engine::Log::Warning("The ad did not finish due to an error.");
}

}  // namespace defusal
