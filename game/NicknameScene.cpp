// The nickname scene: a prompt, the name field with the focus, OK and Cancel.
#include "game/GameScenes.h"
#include "game/IDSelectionCamera.h"
#include "game/LocalizationText.h"
#include "game/ZoomText.h"
#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/Camera.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/InputField.h"
#include "quorvel/engine/core/TextLabel.h"

namespace defusal {

namespace {
// Every call below passes 0.5, 0.5 as the first pair, so the rows differ only in the second: y
// runs from -150 for the prompt to 90 for the buttons.
quorvel::engine::UiLayout at(float ax, float ay, float ox, float oy, float w, float h) {
    return {{ax, ay}, {ox, oy}, {w, h}};
}
}  // namespace

// The camera object comes first because its IDSelectionCamera is captured as a raw pointer by the
// three callbacks below, so it must live as long as the field and the buttons do.
void buildNicknameScene() {
    quorvel::engine::GameObject* cam = quorvel::engine::GameObject::Create("Main Camera");
    cam->AddComponent<quorvel::engine::Camera>();
    auto* screen = cam->AddComponent<IDSelectionCamera>();

    auto* prompt = quorvel::engine::GameObject::Create("Prompt")->AddComponent<quorvel::engine::TextLabel>();
    prompt->text = "CHOOSE YOUR NICKNAME";
    prompt->layout = at(0.5f, 0.5f, 0, -150, 900, 70);
    prompt->fontSize = 48;
    prompt->gameObject().AddComponent<ZoomText>();
    prompt->gameObject().AddComponent<LocalizationText>(prompt->text);

    auto* hint = quorvel::engine::GameObject::Create("Hint")->AddComponent<quorvel::engine::TextLabel>();
    // The 3 is written out and not taken from MIN_NICK_LENGTH, so the two have to change together.
    hint->text = "At least 3 characters. It is shown on the leaderboard.";
    hint->layout = at(0.5f, 0.5f, 0, -85, 900, 36);
    hint->fontSize = 22;
    hint->color = {0.8f, 0.8f, 0.85f, 1};
    hint->gameObject().AddComponent<LocalizationText>(hint->text);

    auto* field = quorvel::engine::GameObject::Create("NickInput")->AddComponent<quorvel::engine::InputField>();
    field->layout = at(0.5f, 0.5f, 0, -10, 520, 64);
    field->placeholder = "Nickname";
    // The submitted text is ignored: Enter takes the same path as OK, and the screen reaches the
    // field through the pointer set next.
    field->onSubmit = [screen](const std::string&) { screen->doOKButton(); };
    screen->nickInputField = field;

    auto* ok = quorvel::engine::GameObject::Create("OKButton")->AddComponent<quorvel::engine::Button>();
    ok->label = "OK";
    // Offsets of -120 and 120 set the two 200-wide buttons 240 apart, leaving a gap of 40.
    ok->layout = at(0.5f, 0.5f, -120, 90, 200, 64);
    ok->onClick = [screen] { screen->doOKButton(); };

    auto* cancel = quorvel::engine::GameObject::Create("CancelButton")->AddComponent<quorvel::engine::Button>();
    cancel->label = "Cancel";
    cancel->layout = at(0.5f, 0.5f, 120, 90, 200, 64);
    cancel->onClick = [screen] { screen->doCancelButton(); };
}

}  // namespace defusal
