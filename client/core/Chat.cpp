// Chat calls.
#include "quorvel/client/core/Chat.h"

namespace quorvel {

using C = quorvel::Command;

void Chat::SendMessageToChannel(const std::string& channelId, const std::optional<std::string>& message,
                                ResponseCallback doneCallback) {
    // Tests the optional first because message->empty() needs a value; this also makes *message
    // valid below. Text of only spaces is still sent.
    if (!message || message->empty()) return;
    EvalCode(C::SendMessage, std::move(doneCallback), {channelId, *message});
}

void Chat::JoinPrivateChannel(const std::string& channelId, const std::string& channelDisplayName,
                              ResponseCallback doneCallback) {
    // Joining and leaving go through EvalCodeDelayed, unlike a message, which uses EvalCode.
    EvalCodeDelayed(C::JoinPrivateChannel, std::move(doneCallback), {channelId, channelDisplayName});
}

void Chat::LeaveAllPrivateChannels(ResponseCallback doneCallback) {
    EvalCodeDelayed(C::LeaveAllPrivateChannels, std::move(doneCallback));
}

}  // namespace quorvel
