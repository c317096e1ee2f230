// Friend requests and friendships in page_friends.
#include "server/social/Friends.h"

#include <ctime>

#include "server/social/PageError.h"
#include "server/social/Profiles.h"

namespace devserver::social {
namespace {

// Stores each relation as two mirrored rows, one per player, and moves both together inside one
// change. Add reads the caller's own row to choose between sending a request, accepting one and
// doing nothing; Remove deletes both rows whatever their state. Writes go through Change, because
// the board cache also holds who is whose friend. Notices go out only after the change has
// returned.
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// Writes one side only, so callers pair it with a second call with the ids swapped. On conflict
// just the state changes: a request made at 100 and accepted at 200 keeps created_at 100, which is
// what List sorts by.
void Put(Connection& c, int64_t a, int64_t b, FriendState state, int64_t now) {
    c.Query("INSERT INTO page_friends (player_id, other_id, state, created_at) VALUES ($1, $2, $3, $4) "
            "ON CONFLICT (player_id, other_id) DO UPDATE SET state = excluded.state",
            {a, b, int64_t{static_cast<int>(state)}, now});
}

}  // namespace

std::vector<int64_t> Friends::List(int64_t playerId, FriendState state) {
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query("SELECT other_id FROM page_friends WHERE player_id = $1 AND state = $2 ORDER BY created_at, other_id",
                       {playerId, int64_t{static_cast<int>(state)}});
    });
    std::vector<int64_t> out;
    for (size_t i = 0; i < rows.Size(); ++i) out.push_back(rows.Int(i, 0));
    return out;
}

std::optional<FriendState> Friends::StateOf(int64_t playerId, int64_t otherId) {
    Rows rows = m_db.With([&](Connection& c) {
        return c.Query("SELECT state FROM page_friends WHERE player_id = $1 AND other_id = $2", {playerId, otherId});
    });
    if (rows.Empty()) return std::nullopt;
    return static_cast<FriendState>(rows.Int(0, 0));
}

Friends::AddResult Friends::Add(const std::string& gameId, int64_t playerId, int64_t otherId) {
    if (playerId == otherId) throw PageError(400, CODE_UNKNOWN, "CannotBefriendYourself");
    const int64_t now = Now();
    AddResult result = Change([&](Connection& c) -> AddResult {
        // Matching the game as well as the id makes a player of another game look the same as a
        // missing one.
        Rows other = c.Query("SELECT id FROM players WHERE id = $1 AND game_id = $2", {otherId, gameId});
        if (other.Empty()) throw PageError(404, CODE_UNKNOWN, "NoSuchPlayer");
        Rows mine = c.Query("SELECT state FROM page_friends WHERE player_id = $1 AND other_id = $2", {playerId, otherId});
        // -1 stands for no row, as 0 is already the value of Friends.
        const int state = mine.Empty() ? -1 : static_cast<int>(mine.Int(0, 0));
        if (state == static_cast<int>(FriendState::Friends)) return AddResult::AlreadyFriends;
        if (state == static_cast<int>(FriendState::Banned)) throw PageError(403, CODE_UNKNOWN, "PlayerIsBanned");
        // The other player asked first, so adding them back is the acceptance and no second
        // request is made.
        if (state == static_cast<int>(FriendState::IncomingRequest)) {
            Put(c, playerId, otherId, FriendState::Friends, now);
            Put(c, otherId, playerId, FriendState::Friends, now);
            return AddResult::Accepted;
        }
        Put(c, playerId, otherId, FriendState::OutgoingRequest, now);
        Put(c, otherId, playerId, FriendState::IncomingRequest, now);
        return AddResult::RequestSent;
    });
    const auto me = Profiles(m_db).Find(playerId);
    const nlohmann::json who = {{"friend_id", Profiles::QuorvelId(playerId)},
                                {"display_name", me ? me->displayName : ""},
                                {"avatar_id", me ? me->avatarId : 0}};
    // A refused add has thrown before this point, and AlreadyFriends matches neither line, so both
    // end without a notice.
    if (result == AddResult::RequestSent) m_notices.Add(otherId, "new_friend_request", who);
    if (result == AddResult::Accepted) m_notices.Add(otherId, "friend_accepted", who);
    return result;
}

void Friends::Remove(int64_t playerId, int64_t otherId) {
    Change([&](Connection& c) {
        c.Query("DELETE FROM page_friends WHERE player_id = $1 AND other_id = $2", {playerId, otherId});
        c.Query("DELETE FROM page_friends WHERE player_id = $1 AND other_id = $2", {otherId, playerId});
    });
}

}  // namespace devserver::social
