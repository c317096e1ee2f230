// The offline mode of the game: no service client, so each call is a no-op
// and the game plays on with its local high score only.
#pragma once

#include "game/ServiceHookup.h"

namespace defusal {

class OfflineServiceHookup : public ServiceHookup {
public:
    void startClient() override {}
    void authorizeAsGuest(const std::string&) override {}
    void reportHighScore(int) override {}
    void openLeaderboards() override {}
    void setDisplayName(const std::string&) override {}
    bool online() const override { return false; }
};

}  // namespace defusal
