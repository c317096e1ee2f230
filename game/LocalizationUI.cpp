// Subscription of localized labels to the manager's change announcement.
#include "game/LocalizationUI.h"

#include "quorvel/client/localization/Manager.h"

namespace defusal {

using quorvel::localization::Manager;

// The subscribed lambda captures this, so the subscription has to end before the object goes, even
// when OnDestroy never ran.
LocalizationUI::~LocalizationUI() { Unsubscribe(); }

void LocalizationUI::Start() {
    m_Subscription = Manager::SubscribeOnLocalizationChanged([this] { OnLocalizationChanged(); });
}

void LocalizationUI::OnDestroy() { Unsubscribe(); }

void LocalizationUI::Unsubscribe() {
    Manager::UnsubscribeOnLocalizationChanged(m_Subscription);
    // Zeroing the id makes a second call, from the destructor after OnDestroy, pass 0 instead of a
    // stale id.
    m_Subscription = 0;
}

std::string LocalizationUI::GetLocalization() const { return Manager::Get(localizationKey); }

void LocalizationUI::setLocalizationKey(std::string key) {
    localizationKey = std::move(key);
    OnLocalizationChanged();
}

}  // namespace defusal
