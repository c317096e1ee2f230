// A localized label that writes its text into the text label on the same
// scene object, from the first frame and again on every change of texts.
//
//   obj->AddComponent<quorvel::engine::TextLabel>();
//   obj->AddComponent<defusal::LocalizationText>("WATCH_AD");
#pragma once

#include "game/LocalizationUI.h"
#include "quorvel/engine/core/TextLabel.h"

namespace defusal {

class LocalizationText : public LocalizationUI {
public:
    using LocalizationUI::LocalizationUI;

    /// Finds the label and shows the text before the object starts.
    void Awake() override;
    void OnLocalizationChanged() override;
    /// Writes the text into the label; does nothing without one.
    void SetTextValue();

private:
    quorvel::engine::TextLabel* _component = nullptr;
};

}  // namespace defusal
