// The private channel example screen: joins, leaves and talks in a private
// chat channel and shows the last message received.
#pragma once

#include <optional>
#include <string>

#include "quorvel/client/core/ResponseData.h"
#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/InputField.h"
#include "quorvel/engine/core/TextLabel.h"

namespace examples {

class QuorvelPrivateChannel : public quorvel::engine::Component {
public:
    quorvel::engine::Button* m_OpenButton = nullptr;
    quorvel::engine::InputField* m_ChannelId = nullptr;
    quorvel::engine::InputField* m_ChannelDisplayName = nullptr;
    quorvel::engine::Button* m_JoinButton = nullptr;
    quorvel::engine::Button* m_LeaveButton = nullptr;
    quorvel::engine::InputField* m_MessageInput = nullptr;
    quorvel::engine::Button* m_SendButton = nullptr;
    quorvel::engine::TextLabel* m_Status = nullptr;
    quorvel::engine::TextLabel* m_LastRecievedMessage = nullptr;

    void Start() override;
    void Join();
    void Leave();
    void Send();

    const std::optional<std::string>& joinedChannelId() const { return m_JoinedChannelId; }

private:
    /// The outcome of a press under the buttons: `success`, or the error's code and message.
    void Show(const quorvel::ResponseData& r, const std::string& success);
    std::optional<std::string> m_JoinedChannelId;
};

}  // namespace examples
