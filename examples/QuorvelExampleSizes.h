// The frame example screen: places the client's window at a frame typed in
// by hand, and checks a safe-area form.
#pragma once

#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/InputField.h"

namespace examples {

class QuorvelExampleSizes : public engine::Component {
public:
    engine::Button* m_OpenButton = nullptr;
    engine::InputField* m_FrameX = nullptr;
    engine::InputField* m_FrameY = nullptr;
    engine::InputField* m_FrameWidth = nullptr;
    engine::InputField* m_FrameHeight = nullptr;
    engine::Button* m_SetFrame = nullptr;
    engine::InputField* m_SafeAreaLeft = nullptr;
    engine::InputField* m_SafeAreaRight = nullptr;
    engine::InputField* m_SafeAreaTop = nullptr;
    engine::InputField* m_SafeAreaBottom = nullptr;
    engine::Button* m_SetSafearea = nullptr;

    void Start() override;
    void SetFrame();
    /// Validates the four numbers; what a safe area would apply is not
    /// decided, so nothing further happens.
    void SetSafeArea();
};

}  // namespace examples
