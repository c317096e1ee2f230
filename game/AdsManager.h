// The advert manager of the game scene: starts the platform's advert client
// when the scene starts and shows an advert when the game flow asks, on the
// same object as the game flow controller.
#pragma once

#include <string>

#include "game/AdvertShowing.h"
#include "quorvel/engine/device/AdvertClient.h"

namespace defusal {

class AdsManager : public AdvertShowing, public quorvel::engine::AdvertListener {
public:
    /// Advert ids of the game at the network; settings, so a release can
    /// swap them without a build.
    static constexpr const char* SETTING_GAME_ID = "advert_game_id";
    static constexpr const char* SETTING_GAME_ID_ANDROID = "advert_game_id_android";
    static constexpr const char* SETTING_GAME_ID_IOS = "advert_game_id_ios";
    static constexpr const char* DEFAULT_GAME_ID = "5b0e7c1a-9d3f-4e62-8a47-2c6f1d9e3b58";
    static constexpr const char* DEFAULT_GAME_ID_ANDROID = "4718203";
    static constexpr const char* DEFAULT_GAME_ID_IOS = "4718202";

    AdsManager();

    std::string placementID_rewardedVideo = "rewardedVideo";
    std::string placementID_video = "video";

    void Start() override;
    void OnDestroy() override;

    void showAdvertisment() override;

    void OnAdvertReady(const std::string& placementId) override;
    void OnAdvertError(const std::string& message) override;
    void OnAdvertStarted(const std::string& placementId) override;
    void OnAdvertFinished(const std::string& placementId, quorvel::engine::ShowResult result) override;

    /// The scene's choice of test mode (read at Start).
    void setTestMode(bool on) { testMode = on; }
    bool isTestMode() const { return testMode; }
    const std::string& currentGameID() const { return gameID; }

private:
    bool testMode = false;
    std::string gameID;
    quorvel::engine::AdvertClient* m_Client = nullptr;
};

}  // namespace defusal
