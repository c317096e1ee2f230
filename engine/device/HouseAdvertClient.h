// The advert client of the desktop: shows our own full-screen advert card
// for a few seconds, with a skip control after two seconds. The card is a
// scene object of state-only components (an image, a blocking backdrop, a
// skip button), so the media back end draws it and headless runs keep it.
#pragma once

#include <string>
#include <vector>

#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/device/AdvertClient.h"

namespace quorvel::engine {

class HouseAdvertClient : public AdvertClient {
public:
    /// The texture of the card, a resource under resources/game.
    static constexpr const char* CARD_TEXTURE = "advert_card";
    static constexpr const char* CARD_RESOURCE = "game/advert_card.png";
    static constexpr const char* PLACEMENT = "video";
    /// Seconds the card stays; the skip control appears after SKIP_AFTER.
    static constexpr float SHOW_SECONDS = 5.0f;
    static constexpr float SKIP_AFTER = 2.0f;

    void AddListener(AdvertListener* listener) override;
    void RemoveListener(AdvertListener* listener) override;
    void Initialize(const std::string& gameId, bool testMode) override;
    void Show() override;

    bool initialized() const { return m_Initialized; }
    const std::string& gameId() const { return m_GameId; }
    bool testMode() const { return m_TestMode; }
    /// Adverts requested so far.
    int showRequests() const { return m_ShowRequests; }
    /// The card on screen now; null when none.
    GameObject* card() const;
    /// Ends the advert shown now as the skip control does.
    void Skip();

private:
    void Finish(ShowResult result);
    std::vector<AdvertListener*> m_Listeners;
    bool m_Initialized = false;
    bool m_TestMode = false;
    std::string m_GameId;
    int m_ShowRequests = 0;
    std::weak_ptr<void> m_CardLife;
    GameObject* m_Card = nullptr;
};

}  // namespace quorvel::engine
