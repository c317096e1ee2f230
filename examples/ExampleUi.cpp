// The example screens' control builders.
#include "examples/ExampleUi.h"

#include "examples/ExampleScenes.h"
#include "quorvel/engine/core/Camera.h"
#include "quorvel/engine/core/SceneManager.h"

namespace examples {

using quorvel::engine::GameObject;

quorvel::engine::UiLayout ExampleUi::At(float x, float y, float width, float height) {
    return {{0, 0}, {x + width / 2, y + height / 2}, {width, height}};
}

quorvel::engine::TextLabel* ExampleUi::Label(const std::string& name, GameObject* parent,
                                    const quorvel::engine::UiLayout& at, const std::string& text,
                                    float fontSize, quorvel::engine::TextAlign align) {
    auto* l = GameObject::Create(name, parent)->AddComponent<quorvel::engine::TextLabel>();
    l->layout = at;
    l->text = text;
    l->fontSize = fontSize;
    l->align = align;
    l->color = TEXT_COLOR;
    return l;
}

quorvel::engine::TextLabel* ExampleUi::Heading(const std::string& text, GameObject* parent, float x, float y,
                                      float width) {
    auto* l = Label(text + " heading", parent, At(x, y, width, 28), text, 22);
    l->color = HEADING_COLOR;
    return l;
}

quorvel::engine::Button* ExampleUi::MakeButton(const std::string& name, GameObject* parent,
                                      const quorvel::engine::UiLayout& at, const std::string& label) {
    auto* b = GameObject::Create(name, parent)->AddComponent<quorvel::engine::Button>();
    b->layout = at;
    b->label = label;
    return b;
}

quorvel::engine::InputField* ExampleUi::Input(const std::string& name, GameObject* parent,
                                     const quorvel::engine::UiLayout& at, const std::string& placeholder,
                                     const std::string& text) {
    auto* f = GameObject::Create(name, parent)->AddComponent<quorvel::engine::InputField>();
    f->layout = at;
    f->placeholder = placeholder;
    f->text = text;
    return f;
}

quorvel::engine::InputField* ExampleUi::LabelledInput(const std::string& name, GameObject* parent, float x,
                                             float y, float width, const std::string& caption,
                                             const std::string& text) {
    constexpr float CAPTION = 150;
    Label(name + "Caption", parent, At(x, y, CAPTION - 10, 44), caption, 16);
    return Input(name, parent, At(x + CAPTION, y, width - CAPTION, 44), caption, text);
}

quorvel::engine::ControlGroup* ExampleUi::Group(const std::string& name, GameObject* parent) {
    return GameObject::Create(name, parent)->AddComponent<quorvel::engine::ControlGroup>();
}

void ExampleUi::ScreenFrame(const std::string& title) {
    auto* cam = GameObject::Create("Main Camera")->AddComponent<quorvel::engine::Camera>();
    cam->background = {0.08f, 0.09f, 0.13f, 1};
    auto* heading = Label("Title", nullptr, At(24, 14, 900, 40), title, 30);
    heading->color = HEADING_COLOR;
    auto* back = MakeButton("BackButton", nullptr, At(1136, 14, 120, 44), "Back");
    back->onClick = [] { quorvel::engine::SceneManager::LoadScene(SCENE_CHOOSER); };
}

void ExampleUi::ShowSuccess(quorvel::engine::TextLabel* label, const std::string& text) {
    if (!label)
        return;
    label->text = text;
    label->color = SUCCESS_COLOR;
}

void ExampleUi::ShowFailure(quorvel::engine::TextLabel* label, const std::string& text) {
    if (!label)
        return;
    label->text = text;
    label->color = FAILURE_COLOR;
}

}  // namespace examples
