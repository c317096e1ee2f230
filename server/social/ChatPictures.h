// Where chat pictures are kept, within the service's limits: pictures past
// the chat retention are deleted, and a player whose stored pictures would
// pass the per-player quota is refused until old ones age out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/ServiceLimits.h"
#include "server/db/Database.h"
#include "server/social/ChatImage.h"

namespace devserver::social {

class ChatPictures {
public:
    explicit ChatPictures(const ServiceLimits& limits) : m_limits(limits) {}

    // Stores `image` under `token` inside the caller's write transaction.
    // Throws PageError 413 "PictureQuotaExceeded" when the player has no
    // room left for it.
    void Store(Connection& c, const std::string& token, const std::string& gameId, int64_t ownerId,
               const ChatImage& image);
    // A stored picture still within the retention; none when unknown or gone.
    std::optional<ChatImage> Find(Connection& c, const std::string& token);

private:
    int64_t Cutoff() const;

    const ServiceLimits& m_limits;
};

}  // namespace devserver::social
