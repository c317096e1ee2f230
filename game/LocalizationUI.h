// The base of the game's localized labels: holds the text key and keeps the
// subscription to the localization manager's change announcement from the
// object's start to its destruction.
#pragma once

#include <string>

#include "quorvel/client/localization/Manager.h"
#include "quorvel/engine/core/Component.h"

namespace defusal {

class LocalizationUI : public quorvel::engine::Component {
public:
    LocalizationUI() = default;
    explicit LocalizationUI(std::string key) : localizationKey(std::move(key)) {}
    ~LocalizationUI() override;

    /// Called each time the manager announces a change of its texts.
    virtual void OnLocalizationChanged() = 0;

    void Start() override;
    void OnDestroy() override;

    /// The text of the key in the current language (the key itself when missing).
    std::string GetLocalization() const;

    /// For scene builders that choose the key after adding the label; the
    /// label shows the new text at once.
    void setLocalizationKey(std::string key);
    const std::string& getLocalizationKey() const { return localizationKey; }

private:
    void Unsubscribe();

    std::string localizationKey;
    quorvel::localization::Manager::Subscription m_Subscription = 0;
};

}  // namespace defusal
