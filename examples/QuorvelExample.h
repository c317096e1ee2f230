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
#include "quorvel/engine/core/TextLabel.h"

namespace examples {

class ResultLog;

class QuorvelExample : public engine::Component {
public:
    engine::Button* m_OpenQuorvelBtn = nullptr;
    // chat
    engine::InputField* m_ChannelId = nullptr;
    engine::InputField* m_ChannelMessage = nullptr;
    engine::Button* m_ChannelOpen = nullptr;
    engine::Button* m_ChannelSend = nullptr;
    engine::TextLabel* m_ChannelStatus = nullptr;
    // leaderboards
    engine::InputField* m_LeadersName = nullptr;
    engine::InputField* m_LeadersScores = nullptr;
    engine::Button* m_LeadersOpen = nullptr;
    engine::Button* m_LeadersGet = nullptr;
    engine::Button* m_LeadersReport = nullptr;
    engine::TextLabel* m_LeadersStatus = nullptr;
    // achievements
    engine::InputField* m_AchID = nullptr;
    engine::InputField* m_AchProgress = nullptr;
    engine::Button* m_AchOpen = nullptr;
    engine::Button* m_AchReport = nullptr;
    engine::TextLabel* m_AchStatus = nullptr;
    // guilds
    engine::InputField* m_GuildExperience = nullptr;
    engine::Button* m_ExpDonate = nullptr;
    engine::TextLabel* m_GuildStatus = nullptr;
    engine::Button* m_GuildsWindow = nullptr;
    engine::Button* m_MyGuildWindow = nullptr;
    // friends
    engine::Button* m_FriendsOpen = nullptr;
    engine::TextLabel* m_FriendsStatus = nullptr;
    // logins
    engine::Button* m_GameLogin = nullptr;
    engine::Button* m_GuestLogin = nullptr;
    engine::Button* m_CustomLogin = nullptr;
    engine::Button* m_LogOut = nullptr;
    engine::Button* m_GetGuildInfo = nullptr;
    /// Every call's result on screen, as it comes.
    ResultLog* m_ResultLog = nullptr;

    void Start() override;

private:
    void WireButtons();
    void SetEventHooks();
    /// A section's outcome: the success text in green, or the error by its
    /// code's name and message in red.
    void ShowResult(engine::TextLabel* status, const quorvel::ResponseData* response,
                    const std::string& successText, const std::string& call);
    /// `call` names the operation in the on-screen log ("Report score").
    quorvel::ResponseCallback StatusCallback(engine::TextLabel* status, std::string successText,
                                             std::string call);
    void RequestPlayerData();
};

}  // namespace examples
