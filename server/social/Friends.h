// Friendships between players of one game. Each pair is stored from both
// sides with the state each side sees (the game's FriendState): a request is
// Outgoing for the sender and Incoming for the receiver, then Friends for both.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "server/db/Database.h"
#include "server/social/BoardCache.h"
#include "server/social/Notices.h"

namespace devserver::social {

enum class FriendState { Friends = 0, OutgoingRequest = 1, IncomingRequest = 2, Banned = 3 };

class Friends {
public:
    Friends(Database& db, Notices& notices, BoardCache& boards)
        : m_db(db), m_notices(notices), m_boards(boards) {}

    // The players in `state` as seen by `playerId`.
    std::vector<int64_t> List(int64_t playerId, FriendState state);
    // What `playerId` sees of `otherId`, or nothing.
    std::optional<FriendState> StateOf(int64_t playerId, int64_t otherId);

    enum class AddResult { RequestSent, Accepted, AlreadyFriends };
    // Sends a request, or accepts the other's request. Both players must
    // be of `gameId`. Throws PageError for oneself or an unknown player.
    AddResult Add(const std::string& gameId, int64_t playerId, int64_t otherId);
    // Ends a friendship, withdraws a request or declines one.
    void Remove(int64_t playerId, int64_t otherId);

private:
    template <typename F>
    auto Change(F&& work) {
        return m_boards.ChangingCircles(m_db, std::forward<F>(work));
    }

    Database& m_db;
    Notices& m_notices;
    BoardCache& m_boards;  // holds who is whose friend or mate
};

}  // namespace devserver::social
