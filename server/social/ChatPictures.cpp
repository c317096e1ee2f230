// Expired pictures go at the next upload (one indexed delete, usually of
// nothing), so no timer of its own is needed; reads hide them meanwhile.
#include "server/social/ChatPictures.h"

#include "server/social/PageError.h"

namespace devserver::social {

// Both users of the cutoff must agree on its edge: Store deletes rows strictly older, Find shows
// rows at or after it, so a picture exactly at the cutoff is kept and shown.
int64_t ChatPictures::Cutoff() const {
    return m_limits.clock() - static_cast<int64_t>(m_limits.chatRetention.count());
}

void ChatPictures::Store(Connection& c, const std::string& token, const std::string& gameId,
                         int64_t ownerId, const ChatImage& image) {
    const int64_t cutoff = Cutoff();
    // Runs before the sum, so that expired pictures no longer count against the quota.
    c.Query("DELETE FROM page_attachments WHERE created_at < $1", {cutoff});
    // SUM over no rows is NULL, which COALESCE turns into 0 for a first picture. The sum covers
    // the player's pictures in all games.
    const int64_t used =
        c.Query("SELECT COALESCE(SUM(size_bytes), 0) FROM page_attachments WHERE owner_id = $1",
                {ownerId})
            .Int(0, 0);
    const auto size = static_cast<int64_t>(image.bytes.size());
    // Sizes are of the raw bytes, not the longer base64 text stored. Filling the quota exactly is
    // allowed.
    if (used + size > static_cast<int64_t>(m_limits.picturesPerPlayerBytes))
        throw PageError(413, CODE_UNKNOWN, "PictureQuotaExceeded");
    c.Query(
        "INSERT INTO page_attachments (token, game_id, owner_id, content_type, data, created_at, "
        "size_bytes) VALUES ($1, $2, $3, $4, $5, $6, $7)",
        {token, gameId, ownerId, image.contentType, ChatImage::ToBase64(image.bytes),
         m_limits.clock(), size});
}

std::optional<ChatImage> ChatPictures::Find(Connection& c, const std::string& token) {
    Rows r = c.Query(
        "SELECT content_type, data FROM page_attachments WHERE token = $1 AND created_at >= $2",
        {token, Cutoff()});
    if (r.Empty())
        return std::nullopt;
    return ChatImage{r.Text(0, 0), ChatImage::FromBase64(r.Text(0, 1))};
}

}  // namespace devserver::social
