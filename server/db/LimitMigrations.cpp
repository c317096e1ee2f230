// Indexes that let expiry and retention delete by age without a scan, and
// the stored size of each picture so that a quota is one indexed sum.
#include "server/db/LimitMigrations.h"

namespace devserver {

const std::vector<Migration>& LimitMigrations() {
    static const std::vector<Migration> migrations = {
        // Base64 text holds four characters for every three bytes.
        {201, "picture sizes and ages for quota and retention", R"(
ALTER TABLE page_attachments ADD COLUMN size_bytes BIGINT NOT NULL DEFAULT 0;
UPDATE page_attachments SET size_bytes = length(data) / 4 * 3;
CREATE INDEX page_attachments_owner ON page_attachments (owner_id, created_at);
CREATE INDEX page_attachments_age ON page_attachments (created_at);
)",
         ""},
        {202, "token ages for expiry", R"(
CREATE INDEX tokens_age ON tokens (created_at);
CREATE INDEX tokens_player_kind ON tokens (player_id, kind, created_at);
)",
         ""},
        // What the health check writes to learn whether there is room.
        {203, "write probe of the health check", R"(
CREATE TABLE write_probe (id INTEGER PRIMARY KEY, filler BLOB);
)",
         R"(
CREATE TABLE write_probe (id INTEGER PRIMARY KEY, filler BYTEA);
)"},
    };
    return migrations;
}

}  // namespace devserver
