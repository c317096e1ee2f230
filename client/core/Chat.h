// Channel messages and private channels through the page.
#pragma once

#include <optional>
#include <string>

#include "client/core/QuorvelBaseObject.h"

namespace quorvel {

class Chat : public QuorvelBaseObject {
public:
    /// Immediate; saved across restarts. An empty message sends and calls nothing.
    static void SendMessageToChannel(const std::string& channelId, const std::optional<std::string>& message,
                                     ResponseCallback doneCallback = nullptr);
    static void JoinPrivateChannel(const std::string& channelId, const std::string& channelDisplayName,
                                   ResponseCallback doneCallback = nullptr);
    static void LeaveAllPrivateChannels(ResponseCallback doneCallback = nullptr);
};

}  // namespace quorvel
