// The frame example screen: places the client's window at a frame typed in
// by hand, and checks a safe-area form.
#pragma once

#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/InputField.h"

namespace examples {

class QuorvelExampleSizes : public quorvel::engine::Component {
public:
    quorvel::engine::Button* m_OpenButton = nullptr;
    quorvel::engine::InputField* m_FrameX = nullptr;
    quorvel::engine::InputField* m_FrameY = nullptr;
    quorvel::engine::InputField* m_FrameWidth = nullptr;
    quorvel::engine::InputField* m_FrameHeight = nullptr;
    quorvel::engine::Button* m_SetFrame = nullptr;
    quorvel::engine::InputField* m_SafeAreaLeft = nullptr;
    quorvel::engine::InputField* m_SafeAreaRight = nullptr;
    quorvel::engine::InputField* m_SafeAreaTop = nullptr;
    quorvel::engine::InputField* m_SafeAreaBottom = nullptr;
    quorvel::engine::Button* m_SetSafearea = nullptr;

    void Start() override;
    void SetFrame();
    /// Validates the four numbers; what a safe area would apply is not
    /// decided, so nothing further happens.
    void SetSafeArea();
};

}  // namespace examples
