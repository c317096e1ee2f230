// Subscription of localized labels to the manager's change announcement.
#include "game/LocalizationUI.h"

#include "client/localization/Manager.h"

namespace defusal {

using quorvel::localization::Manager;

LocalizationUI::~LocalizationUI() { Unsubscribe(); }

void LocalizationUI::Start() {
    // Each hook builds its own callback; the manager matches them by object
    // and operation, so the one made at destruction removes this one.
    Manager::SubscribeOnLocalizationChanged({this, &LocalizationUI::OnLocalizationChanged});
    m_Subscribed = true;
}

void LocalizationUI::OnDestroy() { Unsubscribe(); }

void LocalizationUI::Unsubscribe() {
    if (!m_Subscribed) return;
    m_Subscribed = false;
    Manager::UnsubscribeOnLocalizationChanged({this, &LocalizationUI::OnLocalizationChanged});
}

std::string LocalizationUI::GetLocalization() const { return Manager::Get(localizationKey); }

void LocalizationUI::setLocalizationKey(std::string key) {
    localizationKey = std::move(key);
    OnLocalizationChanged();
}

}  // namespace defusal
