// The game's calls into the client. None passes a callback: the game
// relies on the client to hold, resend and confirm, and ignores outcomes.
#include "game/QuorvelServiceHookup.h"

#include <cmath>

#include "quorvel/client/core/Auth.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/client/core/Social.h"
#include "quorvel/client/core/User.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"

namespace defusal {

// The setting wins over the built-in default and is looked up on each call, so a change made
// before MakeConfig runs still counts.
std::string QuorvelServiceHookup::GameId() { return quorvel::engine::Settings::Get("defusal_game_id", "314ee562-5aa2-44ae-941c-04bd2c2e3c15"); }

std::string QuorvelServiceHookup::PublicKey() {
    return quorvel::engine::Settings::Get("defusal_public_key", "Swpq0zPrxcwgUIp3v7gw");
}

// Read again for every score report, whereas the game id and public key are copied into the
// configuration once.
std::string QuorvelServiceHookup::LeaderboardId() {
    return quorvel::engine::Settings::Get("defusal_leaderboard_id", "a156e1ac-3f20-44a6-830e-6a3d08f5df8f");
}

// Builds a new configuration on each call and starts nothing; startClient hands it to Init.
std::shared_ptr<quorvel::Config> QuorvelServiceHookup::MakeConfig() {
    auto config = std::make_shared<quorvel::Config>();
    config->GameId = GameId();
    config->PublicKey = PublicKey();
    // Captures nothing, so it does not depend on a hookup object. The result is only logged; a
    // failed start does not alter the game flow here.
    config->OnReadyCallback = [](const quorvel::InitializedResponseData& data) {
        quorvel::engine::Log::Info(std::string("Quorvel Initialized: ") + (data.success ? "True" : "False"));
    };
    config->OpenAnimation = quorvel::engine::WebViewEdge::Left;
    config->Environment = quorvel::Environment::Development;
    config->OpenWithFade = true;
    config->DefaultChannel = "announcements";
    return config;
}

// Subscribes before Init so that a state told during Init is not missed. Each call adds another
// handler holding this object, so it should run once per process.
void QuorvelServiceHookup::startClient() {
    // The hookup lives as long as the process, as the hook does.
    quorvel::Events::OnConnectionStateChanged += [this](const quorvel::ConnectionStateEvent& e) {
        // The event and its arrival time belong together: the countdown is worked out from both.
        m_Connection = e;
        m_ToldAt = quorvel::engine::Time::realtimeSinceStartup();
    };
    quorvel::MainController::Init(MakeConfig());
}

// The age is taken afresh on each call, so the countdown falls between events without a new one
// arriving.
std::string QuorvelServiceHookup::connectionNote() const {
    return NoteFor(m_Connection, quorvel::engine::Time::realtimeSinceStartup() - m_ToldAt);
}

// The age is passed in rather than read from the clock, so the note depends on the arguments
// alone.
std::string QuorvelServiceHookup::NoteFor(const quorvel::ConnectionStateEvent& event, double secondsAgo) {
    switch (event.State()) {
        case quorvel::ConnectionState::Ready:
            return "";
        case quorvel::ConnectionState::Connecting:
            return "connecting...";
        case quorvel::ConnectionState::BrowserRestarting:
            return "restarting the browser...";
        case quorvel::ConnectionState::Unreachable: {
            // Rounded up so that the last part of a second still shows as 1: a try due in 8 s,
            // told 2.5 s ago, leaves 5.5 and shows 6. At 0 or below the text changes to "trying
            // again".
            long left = static_cast<long>(std::ceil(event.NextTryInSeconds() - secondsAgo));
            return left > 0 ? "offline, next try in " + std::to_string(left) + " s" : "offline, trying again...";
        }
    }
    return "";
}

void QuorvelServiceHookup::authorizeAsGuest(const std::string& nickName) {
    quorvel::Auth::AuthorizeAsGuest(nickName);
}

// A float holds whole numbers exactly up to 16,777,216; larger scores may be rounded.
void QuorvelServiceHookup::reportHighScore(int highScore) {
    quorvel::Social::ReportLeaderboardScore(LeaderboardId(), static_cast<float>(highScore), std::string(""));
}

void QuorvelServiceHookup::openLeaderboards() { quorvel::MainController::OpenLeaderboards(); }

void QuorvelServiceHookup::setDisplayName(const std::string& nickName) { quorvel::User::SetDisplayName(nickName); }

}  // namespace defusal
