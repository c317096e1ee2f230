// The private channel screen: join, leave, send and the received message.
#include "examples/QuorvelPrivateChannel.h"

#include "examples/ExampleSettings.h"
#include "quorvel/client/core/Chat.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/engine/core/Log.h"

namespace examples {

namespace {
std::string CodeName(const quorvel::ResponseData& r) {
    return quorvel::ToString(r.Error() ? r.Error()->Code() : static_cast<quorvel::Errors>(0));
}
}  // namespace

void QuorvelPrivateChannel::Start() {
    quorvel::MainController::Init(ExampleSettings::MakeConfig("general"));
    if (m_OpenButton)
        m_OpenButton->onClick = [] { quorvel::MainController::Open(); };
    if (m_JoinButton)
        m_JoinButton->onClick = [this] { Join(); };
    if (m_LeaveButton)
        m_LeaveButton->onClick = [this] { Leave(); };
    if (m_SendButton)
        m_SendButton->onClick = [this] { Send(); };
    quorvel::Events::OnNewMessageReceived +=
        quorvel::engine::Guarded(*this, [this](const quorvel::NewMessageEvent& e) {
            quorvel::engine::Log::Warning("New message received");
            if (m_LastRecievedMessage)
                m_LastRecievedMessage->text = e.SenderName() + ": " + e.Message();
        });
}

void QuorvelPrivateChannel::Join() {
    std::string channel = m_ChannelId ? m_ChannelId->text : "";
    std::string name = m_ChannelDisplayName ? m_ChannelDisplayName->text : "";
    quorvel::Chat::JoinPrivateChannel(
        channel, name, quorvel::engine::Guarded(*this, [this, channel](const quorvel::ResponseData& r) {
            if (r.Success()) {
                m_JoinedChannelId = channel;
                quorvel::engine::Log::Info("Channel Joined");
                return;
            }
            quorvel::engine::Log::Error("Error occured: " + CodeName(r) + " : " +
                               (r.Error() ? r.Error()->Message() : std::string()));
        }));
}

void QuorvelPrivateChannel::Leave() {
    quorvel::Chat::LeaveAllPrivateChannels();
}

void QuorvelPrivateChannel::Send() {
    quorvel::Chat::SendMessageToChannel(m_JoinedChannelId.value_or(""),
                                        m_MessageInput ? m_MessageInput->text : "",
                                        [](const quorvel::ResponseData& r) {
                                            if (r.Success())
                                                return quorvel::engine::Log::Info("Message Was sent");
                                            quorvel::engine::Log::Error("Error occured: " + CodeName(r));
                                        });
}

}  // namespace examples
