// The game's online hookup: its calls go to the Quorvel client. The game's
// identity at the service (game id, public key, leaderboard id) are the
// settings defusal_game_id, defusal_public_key and defusal_leaderboard_id,
// whose defaults are the demo game of the local reference service.
#pragma once

#include <memory>
#include <string>

#include "game/ServiceHookup.h"
#include "quorvel/client/core/Config.h"
#include "quorvel/client/core/ConnectionState.h"

namespace defusal {

class QuorvelServiceHookup : public ServiceHookup {
public:
    static std::string GameId();
    static std::string PublicKey();
    static std::string LeaderboardId();

    /// The configuration the game starts the client with.
    static std::shared_ptr<quorvel::Config> MakeConfig();

    void startClient() override;
    void authorizeAsGuest(const std::string& nickName) override;
    void reportHighScore(int highScore) override;
    void openLeaderboards() override;
    void setDisplayName(const std::string& nickName) override;
    std::string connectionNote() const override;

    /// The note for a connection state told `secondsAgo` seconds ago.
    static std::string NoteFor(const quorvel::ConnectionStateEvent& event, double secondsAgo);

private:
    quorvel::ConnectionStateEvent m_Connection;
    double m_ToldAt = 0;
};

}  // namespace defusal
