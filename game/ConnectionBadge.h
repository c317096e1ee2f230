// A small line under the leaderboard button that says, while the online
// service is not ready, what the client is doing about it (connecting,
// offline with the next try, a new browser); hidden when all is well.
#pragma once

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/TextLabel.h"

namespace defusal {

class ConnectionBadge : public quorvel::engine::Component {
public:
    quorvel::engine::TextLabel* label = nullptr;

    void Update() override;
};

}  // namespace defusal
