// Small builders of the example screens' controls (labels, buttons, text
// fields, control groups) on the engine's UI components, and the colours
// of their status texts. Layouts are in canvas units from the top left.
#pragma once

#include <functional>
#include <string>

#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/ControlGroup.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/InputField.h"
#include "quorvel/engine/core/TextLabel.h"

namespace examples {

class ExampleUi {
public:
    static constexpr quorvel::engine::Color SUCCESS_COLOR{0.35f, 0.85f, 0.4f, 1};
    static constexpr quorvel::engine::Color FAILURE_COLOR{0.95f, 0.3f, 0.3f, 1};
    static constexpr quorvel::engine::Color TEXT_COLOR{0.92f, 0.93f, 0.96f, 1};
    static constexpr quorvel::engine::Color HEADING_COLOR{1.0f, 0.68f, 0.16f, 1};

    /// A layout whose top-left corner is (x, y) on the canvas.
    static quorvel::engine::UiLayout At(float x, float y, float width, float height);

    static quorvel::engine::TextLabel* Label(const std::string& name, quorvel::engine::GameObject* parent,
                                    const quorvel::engine::UiLayout& at, const std::string& text = "",
                                    float fontSize = 20,
                                    quorvel::engine::TextAlign align = quorvel::engine::TextAlign::Left);
    static quorvel::engine::TextLabel* Heading(const std::string& text, quorvel::engine::GameObject* parent, float x,
                                      float y, float width = 400);
    static quorvel::engine::Button* MakeButton(const std::string& name, quorvel::engine::GameObject* parent,
                                      const quorvel::engine::UiLayout& at, const std::string& label);
    static quorvel::engine::InputField* Input(const std::string& name, quorvel::engine::GameObject* parent,
                                     const quorvel::engine::UiLayout& at, const std::string& placeholder,
                                     const std::string& text = "");
    /// A caption on the left of its field, so that every field says what it
    /// takes even when it holds a value; the field fills the rest of `width`.
    static quorvel::engine::InputField* LabelledInput(const std::string& name, quorvel::engine::GameObject* parent,
                                             float x, float y, float width,
                                             const std::string& caption,
                                             const std::string& text = "");
    static quorvel::engine::ControlGroup* Group(const std::string& name,
                                       quorvel::engine::GameObject* parent = nullptr);

    /// The screen's camera (its background colour) and a button back to the
    /// screen chooser, which every example scene has.
    static void ScreenFrame(const std::string& title);

    /// Status texts: green for a success, red for a failure.
    static void ShowSuccess(quorvel::engine::TextLabel* label, const std::string& text);
    static void ShowFailure(quorvel::engine::TextLabel* label, const std::string& text);
};

}  // namespace examples
