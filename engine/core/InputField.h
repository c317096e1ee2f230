// A one-line text input field with focus.
#pragma once

#include <functional>
#include <string>

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/Screen.h"
#include "quorvel/engine/core/TextLength.h"

namespace quorvel::engine {

class InputField : public Component {
public:
    std::string text;
    /// Shown in grey while the text is empty.
    std::string placeholder;
    UiLayout layout;
    int order = 0;
    /// Longest text in UTF-16 code units; 0 for no limit.
    int characterLimit = 0;
    bool interactable = true;
    /// Runs on Return while focused.
    std::function<void(const std::string&)> onSubmit;

    bool focused() const { return m_Focused; }
    /// Gives this field the input focus (and takes it from every other field).
    void ActivateInputField();
    void DeactivateInputField() { m_Focused = false; }

    /// Applies typed text and keys, as the UI does while focused.
    void Type(const std::string& utf8);
    void Backspace();

    void OnDestroy() override { m_Focused = false; }

private:
    bool m_Focused = false;
};

}  // namespace quorvel::engine
