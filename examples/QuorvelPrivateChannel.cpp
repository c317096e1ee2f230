// The private channel screen: join, leave, send and the received message.
// Each press shows its outcome under the buttons, in the words of the
// feature tour ("Message Was Sent", "[NotAuthorized] ..."), and logs it.
#include "examples/QuorvelPrivateChannel.h"

#include "examples/ExampleSettings.h"
#include "examples/ExampleUi.h"
#include "quorvel/client/core/Chat.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/engine/core/Log.h"

namespace examples {

namespace {
// A response without an error record is named by the code with value 0, so this can be called on
// any response.
std::string CodeName(const quorvel::ResponseData& r) {
    return quorvel::ToString(r.Error() ? r.Error()->Code() : static_cast<quorvel::Errors>(0));
}
// The space is added only together with a message, so an error without one reads as just the
// bracketed code.
std::string Failure(const quorvel::ResponseData& r) {
    const std::string message = r.Error() ? r.Error()->Message() : std::string();
    return "[" + CodeName(r) + "]" + (message.empty() ? "" : " " + message);
}
}  // namespace

// All three actions report through here, so the status label words a failure the same way for each
// of them.
void QuorvelPrivateChannel::Show(const quorvel::ResponseData& r, const std::string& success) {
    if (r.Success())
        ExampleUi::ShowSuccess(m_Status, success);
    else
        ExampleUi::ShowFailure(m_Status, Failure(r));
}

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
    // The label holds one message at a time; each new one replaces the last. The handler does not
    // compare channels, so it shows every message the event delivers, not just those of the joined
    // channel.
    quorvel::Events::OnNewMessageReceived +=
        quorvel::engine::Guarded(*this, [this](const quorvel::NewMessageEvent& e) {
            quorvel::engine::Log::Warning("New message received");
            if (m_LastRecievedMessage)
                m_LastRecievedMessage->text = e.SenderName() + ": " + e.Message();
        });
}

// Copies both texts before calling the client, so later typing in the fields cannot change what
// was asked for.
void QuorvelPrivateChannel::Join() {
    std::string channel = m_ChannelId ? m_ChannelId->text : "";
    std::string name = m_ChannelDisplayName ? m_ChannelDisplayName->text : "";
    // Shown before the request goes out, so that the answer's own status comes after it and is not
    // overwritten.
    ExampleUi::ShowSuccess(m_Status, "Joining " + channel + "...");
    // The channel id is captured by value because the answer may come after this method has
    // returned and the field has changed. The id stored is thus the one that was really requested.
    quorvel::Chat::JoinPrivateChannel(
        channel, name, quorvel::engine::Guarded(*this, [this, channel](const quorvel::ResponseData& r) {
            Show(r, "Channel Was Joined: " + channel);
            // The id is stored only on success. After a failed join, m_JoinedChannelId keeps its
            // earlier value and Send goes on using that channel.
            if (r.Success()) {
                m_JoinedChannelId = channel;
                quorvel::engine::Log::Info("Channel Joined");
                return;
            }
            quorvel::engine::Log::Error("Error occured: " + CodeName(r) + " : " +
                               (r.Error() ? r.Error()->Message() : std::string()));
        }));
}

// Leaves every private channel, not just the remembered one. The id is forgotten only once the
// client confirms; after a failure Send still addresses the old channel.
void QuorvelPrivateChannel::Leave() {
    quorvel::Chat::LeaveAllPrivateChannels(
        quorvel::engine::Guarded(*this, [this](const quorvel::ResponseData& r) {
            Show(r, "Channels Were Left");
            if (r.Success())
                m_JoinedChannelId.reset();
        }));
}

// An accepted press makes one request and clears the input at once. The text is copied first, so
// clearing the field does not touch the message handed to the client.
void QuorvelPrivateChannel::Send() {
    const std::string message = m_MessageInput ? m_MessageInput->text : "";
    if (message.empty()) {
        // The client sends nothing and never answers an empty message.
        ExampleUi::ShowFailure(m_Status, "Type a message first");
        return;
    }
    // Before a join the line goes to the default channel ("general").
    quorvel::Chat::SendMessageToChannel(m_JoinedChannelId.value_or(""), message,
                                        quorvel::engine::Guarded(*this, [this](const quorvel::ResponseData& r) {
                                            Show(r, "Message Was Sent");
                                            // Returning the logging call ends the callback here,
                                            // so the error line below is reached only on failure.
                                            if (r.Success())
                                                return quorvel::engine::Log::Info("Message Was Sent");
                                            quorvel::engine::Log::Error("Error occured: " + CodeName(r));
                                        }));
    // This does not wait for the answer, so a message that fails has to be typed again.
    if (m_MessageInput)
        m_MessageInput->text.clear();
}

}  // namespace examples
