// Channel messages and private channels through the page.
#pragma once

#include <optional>
#include <string>

#include "quorvel/client/core/QuorvelBaseObject.h"

namespace quorvel {

class Chat : public QuorvelBaseObject {
public:
    /// Immediate; saved across restarts. An empty message sends and calls nothing.
    static void SendMessageToChannel(const std::string& channelId, const std::optional<std::string>& message,
                                     ResponseCallback doneCallback = nullptr);
    /// Joins (creating when needed) the private channel with that id and display name.
    static void JoinPrivateChannel(const std::string& channelId, const std::string& channelDisplayName,
                                   ResponseCallback doneCallback = nullptr);
    /// Leaves every private channel the player is in.
    static void LeaveAllPrivateChannels(ResponseCallback doneCallback = nullptr);
};

}  // namespace quorvel
