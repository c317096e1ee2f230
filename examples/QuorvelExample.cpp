// The feature tour: its buttons, their status texts and logged results, and
// the handlers of the client's events.
#include "examples/QuorvelExample.h"

#include "examples/ExampleSettings.h"
#include "examples/ExampleUi.h"
#include "examples/NumberText.h"
#include "examples/ResultLog.h"
#include "quorvel/client/core/Auth.h"
#include "quorvel/client/core/Chat.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/client/core/PopupButtons.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/client/core/Social.h"
#include "quorvel/client/core/User.h"
#include "quorvel/engine/core/Log.h"

namespace examples {

using quorvel::engine::Log;
using quorvel::Events;
using quorvel::MainController;
using quorvel::ResponseData;

namespace {

// The switch has no default, so a placement outside the named ones falls through to the end and is
// written as its number instead of being lost from the log line.
std::string PlacementName(quorvel::EventPlacement p) {
    switch (p) {
        case quorvel::EventPlacement::None:
            return "None";
        case quorvel::EventPlacement::Channel:
            return "Channel";
        case quorvel::EventPlacement::DirectMessage:
            return "DirectMessage";
        case quorvel::EventPlacement::Guild:
            return "Guild";
        case quorvel::EventPlacement::Leaderboards:
            return "Leaderboards";
        case quorvel::EventPlacement::PrivateChannel:
            return "PrivateChannel";
    }
    return std::to_string(static_cast<int>(p));
}

// A response can fail without carrying an error. Code 0 is then named in its place, so callers may
// use this on any failed response without testing Error() first.
std::string CodeName(const ResponseData& r) {
    return quorvel::ToString(r.Error() ? r.Error()->Code() : static_cast<quorvel::Errors>(0));
}

void Clear(quorvel::engine::TextLabel* l) {
    if (l)
        l->text.clear();
}

std::string TextOf(const quorvel::engine::InputField* f) {
    return f ? f->text : std::string();
}

// The heading is joined directly to the count, so it has to bring its own trailing space:
// "responseData.Data.Friends " with two records gives "responseData.Data.Friends 2". An empty list
// logs just the heading with 0.
void LogRecords(const char* heading, const std::vector<quorvel::LeaderboardRecord>& list) {
    Log::Warning(heading + std::to_string(list.size()));
    for (const auto& r : list)
        Log::Info("NAME = " + r.DisplayName() + " ; rank = " + std::to_string(r.Rank()) +
                  " ; globalRank = " + std::to_string(r.GlobalRank()) +
                  " score = " + std::to_string(r.Score()) + " ; player_id = " + r.QuorvelId() +
                  " ; ava = " + r.AvatarUrl());
}

/// A handler that does nothing once the screen is gone (the hooks outlive it).
template <typename Fn>
auto WhileAlive(const quorvel::engine::Component& owner, Fn fn) {
    return quorvel::engine::Guarded(owner, std::move(fn));
}

}  // namespace

void QuorvelExample::Start() {
    MainController::Init(ExampleSettings::MakeConfig("0"));
    WireButtons();
    SetEventHooks();
    // A tour opened again finds the client started: it shows what it was told last.
    ShowConnection(quorvel::QuorvelSystem::GetConnectionState());
}

static std::string ConnectionText(const quorvel::ConnectionStateEvent& e) {
    std::string line = std::string("Quorvel connection: ") + quorvel::ConnectionStateName(e.State());
    if (e.NextTryInSeconds() > 0)
        line += ", next try in " + std::to_string(static_cast<int>(e.NextTryInSeconds() + 0.5)) + " s";
    return e.Reason().empty() ? line : line + " (" + e.Reason() + ")";
}

void QuorvelExample::ShowConnection(const quorvel::ConnectionStateEvent& event) {
    if (!m_ConnectionStatus)
        return;
    const std::string text = ConnectionText(event);
    if (event.State() == quorvel::ConnectionState::Ready)
        ExampleUi::ShowSuccess(m_ConnectionStatus, text);
    else
        ExampleUi::ShowFailure(m_ConnectionStatus, text);
}

void QuorvelExample::ShowResult(quorvel::engine::TextLabel* status, const ResponseData* response,
                                const std::string& successText, const std::string& call) {
    if (!response || !response->Error()) {
        ExampleUi::ShowSuccess(status, successText);
        if (m_ResultLog)
            m_ResultLog->Add(true, call + ": " + successText);
        return;
    }
    const quorvel::Error& e = *response->Error();
    const std::string failure = "[" + quorvel::ToString(e.Code()) + "]: " + e.Message();
    ExampleUi::ShowFailure(status, failure);
    if (m_ResultLog)
        m_ResultLog->Add(false, call + ": " + failure);
}

quorvel::ResponseCallback QuorvelExample::StatusCallback(quorvel::engine::TextLabel* status,
                                                         std::string successText,
                                                         std::string call) {
    return WhileAlive(*this, [this, status, successText, call](const ResponseData& r) {
        ShowResult(status, &r, successText, call);
    });
}

void QuorvelExample::WireButtons() {
    auto on = [](quorvel::engine::Button* b, std::function<void()> f) {
        if (b)
            b->onClick = std::move(f);
    };
    on(m_OpenQuorvelBtn, [] { MainController::Open(); });
    on(m_ChannelOpen, [this] {
        Clear(m_ChannelStatus);
        MainController::OpenChannel(
            TextOf(m_ChannelId),
            StatusCallback(m_ChannelStatus, "Channel Was Opened", "Open channel"));
    });
    on(m_ChannelSend, [this] {
        Clear(m_ChannelStatus);
        quorvel::Chat::SendMessageToChannel(
            TextOf(m_ChannelId), TextOf(m_ChannelMessage),
            StatusCallback(m_ChannelStatus, "Message Was Sent", "Send message"));
        if (m_ChannelMessage)
            m_ChannelMessage->text.clear();
    });
    on(m_LeadersOpen, [this] {
        Clear(m_LeadersStatus);
        MainController::OpenLeaderboards(
            StatusCallback(m_LeadersStatus, "Leaders Were Opened", "Open leaderboards"));
    });
    on(m_LeadersGet, [this] {
        quorvel::Social::GetLeaderboardScores(
            TextOf(m_LeadersName), [](const quorvel::GetLeaderboardResponseData& r) {
                if (!r.Success()) {
                    Log::Error("Error occured: " + CodeName(r));
                    return;
                }
                LogRecords("responseData.Data.Records ", r.Data().Records());
                LogRecords("responseData.Data.Friends ", r.Data().Friends());
                LogRecords("responseData.Data.GuildMates ", r.Data().GuildMates());
            });
    });
    on(m_LeadersReport, [this] {
        Clear(m_LeadersStatus);
        auto score = NumberText::ParseFloat(TextOf(m_LeadersScores));
        if (!score)
            return ExampleUi::ShowFailure(m_LeadersStatus, "Scores must be float");
        quorvel::Social::ReportLeaderboardScore(
            TextOf(m_LeadersName), *score, std::string("Horde"),
            StatusCallback(m_LeadersStatus, "Leaders Were Reported", "Report score"));
    });
    on(m_AchOpen, [this] {
        Clear(m_AchStatus);
        MainController::OpenAchievements(
            StatusCallback(m_AchStatus, "Achievements Were Opened", "Open achievements"));
    });
    on(m_AchReport, [this] {
        Clear(m_AchStatus);
        auto progress = NumberText::ParseInt(TextOf(m_AchProgress));
        if (!progress)
            return ExampleUi::ShowFailure(m_AchStatus, "Progress must be integer");
        auto id = NumberText::ParseInt(TextOf(m_AchID));
        if (!id)
            return ExampleUi::ShowFailure(m_AchStatus, "ID must be integer");
        quorvel::Social::ReportAchievementProgress(
            *id, *progress,
            StatusCallback(m_AchStatus, "Achievement Was Reported", "Report achievement"));
    });
    on(m_ExpDonate, [this] {
        Clear(m_GuildStatus);
        auto exp = NumberText::ParseInt(TextOf(m_GuildExperience));
        if (!exp)
            return ExampleUi::ShowFailure(m_GuildStatus, "Experience must be integer");
        quorvel::Social::AddGuildExperience(
            *exp, StatusCallback(m_GuildStatus, "Experience Was Added", "Add guild experience"));
    });
    on(m_GuildsWindow, [this] {
        Clear(m_GuildStatus);
        MainController::OpenGuilds(
            StatusCallback(m_GuildStatus, "Guilds Were Opened", "Open guilds"));
    });
    on(m_MyGuildWindow, [this] {
        Clear(m_GuildStatus);
        MainController::OpenMyGuild(
            StatusCallback(m_GuildStatus, "My Guild Was Opened", "Open my guild"));
    });
    on(m_FriendsOpen, [this] {
        Clear(m_FriendsStatus);
        MainController::OpenFriends(
            StatusCallback(m_FriendsStatus, "Friends Were Opened", "Open friends"));
    });
    on(m_GameLogin, [] { ExampleSettings::LoginWithCredentials(); });
    on(m_GuestLogin, [] { quorvel::Auth::AuthorizeAsGuest("display_name"); });
    on(m_CustomLogin, [] { quorvel::Auth::AuthorizeWithCustomId("custom_id", "display_custom"); });
    on(m_LogOut, [] { quorvel::Auth::ForceLogout(); });
    on(m_GetGuildInfo, [] {
        quorvel::Social::GetGuildInfo(true, [](const quorvel::GetGuildInfoResponseData& r) {
            if (!r.Success()) {
                Log::Error("Failed to load guild info: " +
                           (r.Error() ? r.Error()->Message() : std::string()));
                return;
            }
            const auto& g = r.Data().GeneralData();
            Log::Info("Name = " + g.DisplayName());
            Log::Info("Description = " + g.Description());
            Log::Info("Players Count = " + std::to_string(g.PlayersCount()));
            Log::Info(std::string("Is Open = ") + (g.Public() ? "True" : "False"));
            Log::Info("Level = " + std::to_string(r.Data().Info().Level()) +
                      " ; exp = " + std::to_string(r.Data().Info().Experience()));
            const auto& members = r.Data().Members();
            for (size_t i = 0; i < members.size(); ++i)
                Log::Info(std::to_string(i) + ") " + members[i].DisplayName());
        });
    });
}

// Runs after each authorization. The two requests are independent and neither waits for the other,
// so their log lines can come in either order, and one may fail while the other succeeds. The
// callbacks touch nothing of the screen.
void QuorvelExample::RequestPlayerData() {
    quorvel::User::GetPlayerPublicInfo([](const quorvel::GetPlayerPublicInfoResponseData& r) {
        if (!r.Success())
            return Log::Error("Error occured: " + CodeName(r));
        Log::Warning("My name is " + r.Data().DisplayName() +
                     " ; avatar = " + r.Data().AvatarUrl());
    });
    quorvel::Social::GetAchievementsInfo([](const quorvel::GetAchievementsResponseData& r) {
        if (!r.Success())
            return Log::Error("Error occured: " + CodeName(r));
        Log::Warning("My achievement scores " + std::to_string(r.Data().Scores()));
    });
}

void QuorvelExample::SetEventHooks() {
    // These thirteen replace whatever handlers were there before.
    Events::OnConnectionStateChanged.Clear();
    Events::OnConnectionStateChanged += [](const quorvel::ConnectionStateEvent& e) { Log::Info(ConnectionText(e)); };
    Events::OnConnectionStateChanged +=
        WhileAlive(*this, [this](const quorvel::ConnectionStateEvent& e) { ShowConnection(e); });
    Events::OnPlayerAuthorized.Clear();
    Events::OnPlayerAuthorized += WhileAlive(*this, [this](const quorvel::AuthorizedEvent& e) {
        Log::Info("Player authorized: id = " + e.QuorvelId() + "; name = " + e.Name() + ";");
        RequestPlayerData();
    });
    Events::OnPlayerNameChanged.Clear();
    Events::OnPlayerNameChanged +=
        [](const quorvel::RenamedEvent& e) { Log::Info("Player changed name to " + e.Name()); };
    Events::OnNewGuildRequest.Clear();
    Events::OnNewGuildRequest += [](const quorvel::AskNewGuildEvent&) -> std::string {
        Log::Info(
            "Guilds are allowed, so we return null. If you want to prevent guild from the creation "
            "- just "
            "return any string error");
        return {};
    };
    Events::OnNewGuild.Clear();
    Events::OnNewGuild += [](const quorvel::NewGuildEvent& e) {
        Log::Info("New Guild was created: id = " + e.GuildId() + "; name = " + e.DisplayName() +
                  "; description= " + e.Description());
    };
    Events::OnRankChanged.Clear();
    Events::OnRankChanged += [](const quorvel::RankChangedEvent& e) {
        Log::Info("Player's rank changed from " + e.PreviousRankName() + " (" +
                  std::to_string(e.PreviousRankIndex()) + ") to " + e.CurrentRankName() + " (" +
                  std::to_string(e.CurrentRankIndex()) + ")");
    };
    Events::OnAchievementCompleted.Clear();
    Events::OnAchievementCompleted += [](const quorvel::AchievementCompletedEvent& e) {
        Log::Info("On Achievement Completed " + e.Name() + " (" + e.Description() +
                  "), icon = " + e.IconUrl() + ", points = " + std::to_string(e.Points()) +
                  ", id = " + std::to_string(e.AchId()) + " ");
    };
    Events::OnPlayerAvatarChanged.Clear();
    Events::OnPlayerAvatarChanged += [](const quorvel::AvatarChangedEvent& e) {
        Log::Info("On Avatar was changed " + e.AvatarUrl() + " ");
    };
    Events::OnNewMessageReceived.Clear();
    Events::OnNewMessageReceived += [](const quorvel::NewMessageEvent& e) {
        Log::Info("New Message received from user " + e.SenderName() + " (" + e.SenderId() +
                  "); Placement = " + PlacementName(e.Placement()));
    };
    Events::OnPlayerLoggedOut.Clear();
    Events::OnPlayerLoggedOut += [] { Log::Info("On Player Logged Out"); };
    Events::OnQuorvelClosed.Clear();
    Events::OnQuorvelClosed += [] { Log::Info("On Quorvel was closed"); };
    Events::OnGameLoginRequest.Clear();
    Events::OnGameLoginRequest += [] { ExampleSettings::LoginWithCredentials(); };
    Events::OnPopupOpened.Clear();
    Events::OnPopupOpened += [](const quorvel::PopupAppearedEvent&) {
        auto buttons = quorvel::PopupButtons::Create();
        buttons->AddButton(
            "Test Button", [] { Log::Warning("Test Button Clicked"); }, quorvel::ButtonType::Info);
        buttons->AddButton(
            "Warn Button", [] { Log::Info("Warn Button Clicked"); }, quorvel::ButtonType::Warning);
        return buttons;
    };
    // These three are added to the handlers already there.
    Events::OnNewFriendRequest += [](const quorvel::FriendEvent& e) {
        Log::Info("A new friend request received: " + e.FriendId() + " : " + e.DisplayName());
    };
    Events::OnFriendAccepted += [](const quorvel::FriendEvent& e) {
        Log::Info("A friend accepted my invitation: " + e.FriendId() + " : " + e.DisplayName());
    };
    Events::OnGuildAccepted += [](const quorvel::NewGuildEvent& e) {
        Log::Info("I was accepted to a guild: " + e.DisplayName());
    };
}

}  // namespace examples
