// The feature tour example screen: logins, leaderboards, achievements,
// guild experience, the client's windows, chat channels, and a handler for
// every client event, each result shown in its section's status label and
// in the screen's result log.
#pragma once

#include <string>

#include "quorvel/client/core/ResponseData.h"
#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/InputField.h"
#include "quorvel/client/core/ConnectionState.h"
#include "quorvel/engine/core/TextLabel.h"

namespace examples {

class ResultLog;

class QuorvelExample : public quorvel::engine::Component {
public:
    quorvel::engine::Button* m_OpenQuorvelBtn = nullptr;
    // chat
    quorvel::engine::InputField* m_ChannelId = nullptr;
    quorvel::engine::InputField* m_ChannelMessage = nullptr;
    quorvel::engine::Button* m_ChannelOpen = nullptr;
    quorvel::engine::Button* m_ChannelSend = nullptr;
    quorvel::engine::TextLabel* m_ChannelStatus = nullptr;
    // leaderboards
    quorvel::engine::InputField* m_LeadersName = nullptr;
    quorvel::engine::InputField* m_LeadersScores = nullptr;
    quorvel::engine::Button* m_LeadersOpen = nullptr;
    quorvel::engine::Button* m_LeadersGet = nullptr;
    quorvel::engine::Button* m_LeadersReport = nullptr;
    quorvel::engine::TextLabel* m_LeadersStatus = nullptr;
    // achievements
    quorvel::engine::InputField* m_AchID = nullptr;
    quorvel::engine::InputField* m_AchProgress = nullptr;
    quorvel::engine::Button* m_AchOpen = nullptr;
    quorvel::engine::Button* m_AchReport = nullptr;
    quorvel::engine::TextLabel* m_AchStatus = nullptr;
    // guilds
    quorvel::engine::InputField* m_GuildExperience = nullptr;
    quorvel::engine::Button* m_ExpDonate = nullptr;
    quorvel::engine::TextLabel* m_GuildStatus = nullptr;
    quorvel::engine::Button* m_GuildsWindow = nullptr;
    quorvel::engine::Button* m_MyGuildWindow = nullptr;
    // friends
    quorvel::engine::Button* m_FriendsOpen = nullptr;
    quorvel::engine::TextLabel* m_FriendsStatus = nullptr;
    // logins
    quorvel::engine::Button* m_GameLogin = nullptr;
    quorvel::engine::Button* m_GuestLogin = nullptr;
    quorvel::engine::Button* m_CustomLogin = nullptr;
    quorvel::engine::Button* m_LogOut = nullptr;
    quorvel::engine::Button* m_GetGuildInfo = nullptr;
    /// Every call's result on screen, as it comes.
    ResultLog* m_ResultLog = nullptr;
    /// The client's connection as the client last told it (ready in green,
    /// anything else with its reason and next try in red).
    quorvel::engine::TextLabel* m_ConnectionStatus = nullptr;

    void Start() override;

private:
    void WireButtons();
    void SetEventHooks();
    /// A section's outcome: the success text in green, or the error by its
    /// code's name and message in red.
    void ShowResult(quorvel::engine::TextLabel* status, const quorvel::ResponseData* response,
                    const std::string& successText, const std::string& call);
    /// `call` names the operation in the on-screen log ("Report score").
    quorvel::ResponseCallback StatusCallback(quorvel::engine::TextLabel* status, std::string successText,
                                             std::string call);
    void RequestPlayerData();
    void ShowConnection(const quorvel::ConnectionStateEvent& event);
};

}  // namespace examples
