// The game's calls into the online service client, at the points of the
// game flow that need it. The game decides when (once per process, only a
// best score of at least 1); an implementation decides how. Headless and
// test runs use the offline hookup; the service client installs its own.
#pragma once

#include <memory>
#include <string>

namespace defusal {

class ServiceHookup {
public:
    virtual ~ServiceHookup() = default;

    /// Builds the client configuration and starts the client (first game scene start of a process).
    virtual void startClient() = 0;
    /// Logs in as a guest under the stored nickname (every game scene start that has one).
    virtual void authorizeAsGuest(const std::string& nickName) = 0;
    /// Reports the device's best score to the leaderboard.
    virtual void reportHighScore(int highScore) = 0;
    /// Opens the client's leaderboard screen (the title's leaderboard button).
    virtual void openLeaderboards() = 0;
    /// False when no service client runs (offline play): the game then says
    /// so instead of opening screens that cannot come.
    virtual bool online() const { return true; }
    /// A short note on the service's connection while it is not ready
    /// ("connecting", "offline, next try in 8 s"); "" when it is ready or
    /// when no service client runs.
    virtual std::string connectionNote() const { return ""; }
    /// Tells the service the player's new nickname (a rename, never the first one).
    virtual void setDisplayName(const std::string& nickName) = 0;

    /// The installed hookup; the offline one until another is installed.
    static ServiceHookup& current();
    /// Replaces the hookup for the rest of the process.
    static void install(std::unique_ptr<ServiceHookup> hookup);
};

}  // namespace defusal
