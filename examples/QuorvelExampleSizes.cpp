// The frame example screen: the frame form and the safe-area form.
#include "examples/QuorvelExampleSizes.h"

#include <optional>
#include <string>

#include "examples/ExampleSettings.h"
#include "examples/NumberText.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Screen.h"

namespace examples {

namespace {
/// The field's integer, or the error line and none.
std::optional<int> Read(const quorvel::engine::InputField* field, const char* error) {
    // A field pointer that is not set is parsed as empty text, so callers need no null check of
    // their own.
    auto v = NumberText::ParseInt(field ? field->text : std::string());
    if (!v)
        quorvel::engine::Log::Error(error);
    return v;
}
}  // namespace

// Starts the client first, then wires the controls that are set and leaves out the rest, so a
// scene may hold only part of the form.
void QuorvelExampleSizes::Start() {
    quorvel::MainController::Init(ExampleSettings::MakeConfig("general"));
    if (m_OpenButton)
        m_OpenButton->onClick = [] { quorvel::MainController::Open(); };
    if (m_SetFrame)
        m_SetFrame->onClick = [this] { SetFrame(); };
    if (m_SetSafearea)
        m_SetSafearea->onClick = [this] { SetSafeArea(); };
    // Only the size is filled in here, with the screen's own. X and Y keep the text their fields
    // already have.
    if (m_FrameWidth)
        m_FrameWidth->text = std::to_string(quorvel::engine::Screen::width());
    if (m_FrameHeight)
        m_FrameHeight->text = std::to_string(quorvel::engine::Screen::height());
}

// Reads the fields in the order X, Y, width, height and returns at the first one that Read
// refuses. One press therefore logs at most one error, and the client never gets a frame with only
// some of its numbers checked.
void QuorvelExampleSizes::SetFrame() {
    auto x = Read(m_FrameX, "X is not int");
    if (!x)
        return;
    auto y = Read(m_FrameY, "Y is not int");
    if (!y)
        return;
    auto width = Read(m_FrameWidth, "Width is not int");
    if (!width)
        return;
    auto height = Read(m_FrameHeight, "Height is not int");
    if (!height)
        return;
    quorvel::MainController::SetFrame({static_cast<float>(*x), static_cast<float>(*y),
                                       static_cast<float>(*width), static_cast<float>(*height)});
}

void QuorvelExampleSizes::SetSafeArea() {
    // Only the presence of a number counts here; the value itself is dropped.
    if (!Read(m_SafeAreaLeft, "left is not int"))
        return;
    if (!Read(m_SafeAreaRight, "right is not int"))
        return;
    if (!Read(m_SafeAreaTop, "top is not int"))
        return;
    if (!Read(m_SafeAreaBottom, "bottom is not int"))
        return;
}

}  // namespace examples
