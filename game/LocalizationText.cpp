// Writing localized texts into text labels.
#include "game/LocalizationText.h"

namespace defusal {

void LocalizationText::Awake() {
    _component = GetComponent<quorvel::engine::TextLabel>();
    SetTextValue();
}

void LocalizationText::OnLocalizationChanged() { SetTextValue(); }

void LocalizationText::SetTextValue() {
    if (_component) _component->text = GetLocalization();
}

}  // namespace defusal
