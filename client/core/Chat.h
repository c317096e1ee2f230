// Channel messages and private channels through the page.
#pragma once

#include <optional>
#include <string>

#include "quorvel/client/core/QuorvelBaseObject.h"

namespace quorvel {

/// Channel messages and private channels through the social page. Answers
/// come on the main thread inside engine::Loop::Frame; a call before
/// MainController::Init is dropped and never calls back. Messages from
/// others arrive as Events::OnNewMessageReceived.
class Chat : public QuorvelBaseObject {
public:
    /// Sends a line to a channel (the configured Config::DefaultChannel when
    /// `channelId` is ""). Immediate: the callback says the page took the
    /// line. It never runs before the page is ready; a refusal for a moment
    /// (5 `QuorvelNotReady`, 2 while nobody is signed in) keeps the line
    /// queued and the callback runs again when it is sent again; 4
    /// `NoChannel` (no channel at all) drops it. The
    /// page then posts it on its own. Saved across restarts, and shown once
    /// in the channel even when sent again. An empty message sends nothing
    /// and never calls back.
    static void SendMessageToChannel(const std::string& channelId, const std::optional<std::string>& message,
                                     ResponseCallback doneCallback = nullptr);
    /// Joins (creating when needed) the private channel with that id, shown
    /// as `channelDisplayName`. A page request: called back once with the
    /// reply.
    static void JoinPrivateChannel(const std::string& channelId, const std::string& channelDisplayName,
                                   ResponseCallback doneCallback = nullptr);
    /// Leaves every private channel the player is in. Called back once.
    static void LeaveAllPrivateChannels(ResponseCallback doneCallback = nullptr);
};

}  // namespace quorvel
