// Tables of the social API. SQLite and PostgreSQL differ only in how an
// identity column is declared, so each step writes that part twice.
#include "server/social/SocialMigrations.h"

#include <string>

namespace devserver {
namespace {

std::string Script(const char* identity) {
    const std::string id = identity;
    return R"(
CREATE TABLE page_profiles (
  player_id BIGINT PRIMARY KEY REFERENCES players(id) ON DELETE CASCADE,
  avatar_id INTEGER NOT NULL DEFAULT 0,
  last_seen BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE page_scores (
  game_id TEXT NOT NULL,
  leaderboard_id TEXT NOT NULL,
  player_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  score BIGINT NOT NULL,
  custom_data TEXT NOT NULL DEFAULT '',
  updated_at BIGINT NOT NULL,
  last_report_ms BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (game_id, leaderboard_id, player_id)
);
CREATE INDEX page_scores_rank ON page_scores (game_id, leaderboard_id, score DESC, updated_at, player_id);
CREATE TABLE page_reports (
  player_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  report_key TEXT NOT NULL,
  answer TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (player_id, report_key)
);
CREATE TABLE page_achievements (
  player_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  ach_id INTEGER NOT NULL,
  scores BIGINT NOT NULL,
  completed_at BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (player_id, ach_id)
);
CREATE TABLE page_guilds (
  id )" + id + R"(,
  game_id TEXT NOT NULL,
  display_name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  open INTEGER NOT NULL,
  exp BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL,
  UNIQUE (game_id, name_key)
);
CREATE TABLE page_guild_members (
  guild_id BIGINT NOT NULL REFERENCES page_guilds(id) ON DELETE CASCADE,
  player_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  state INTEGER NOT NULL,
  total_exp BIGINT NOT NULL DEFAULT 0,
  joined_at BIGINT NOT NULL,
  PRIMARY KEY (guild_id, player_id)
);
CREATE INDEX page_guild_members_player ON page_guild_members (player_id, state);
CREATE TABLE page_friends (
  player_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  other_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  state INTEGER NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (player_id, other_id)
);
CREATE TABLE page_private_channels (
  game_id TEXT NOT NULL,
  channel_id TEXT NOT NULL,
  player_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  display_name TEXT NOT NULL,
  PRIMARY KEY (game_id, channel_id, player_id)
);
CREATE INDEX page_private_channels_player ON page_private_channels (player_id);
CREATE TABLE page_messages (
  id )" + id + R"(,
  game_id TEXT NOT NULL,
  placement INTEGER NOT NULL,
  channel_id TEXT NOT NULL,
  sender_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX page_messages_channel ON page_messages (game_id, channel_id, id);
CREATE TABLE page_notices (
  id )" + id + R"(,
  player_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  payload TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX page_notices_player ON page_notices (player_id, id);
)";
}

std::string ReportRing(const char* tableOptions) {
    std::string script;
    for (int slot = 0; slot < 4; ++slot) {
        const std::string table = "page_reports_" + std::to_string(slot);
        script += "CREATE TABLE " + table + R"( (
  player_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  report_key TEXT NOT NULL,
  answer TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (player_id, report_key)
))" + tableOptions + ";\n" +
                  "INSERT INTO " + table +
                  " (player_id, report_key, answer, created_at) SELECT player_id, report_key, answer, "
                  "created_at FROM page_reports WHERE (created_at / 1296000) % 4 = " +
                  std::to_string(slot) + ";\n";
    }
    return script + "DROP TABLE page_reports;\n";
}

std::string BoardsByNumber(const std::string& identity, const std::string& rankIndex) {
    return R"(
CREATE TABLE page_boards (
  id )" + identity + R"(,
  game_id TEXT NOT NULL,
  leaderboard_id TEXT NOT NULL,
  UNIQUE (game_id, leaderboard_id)
);
INSERT INTO page_boards (game_id, leaderboard_id)
  SELECT DISTINCT game_id, leaderboard_id FROM page_scores ORDER BY game_id, leaderboard_id;
CREATE TABLE page_scores_by_number (
  player_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  score BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  last_report_ms BIGINT NOT NULL DEFAULT 0,
  board_no INTEGER NOT NULL,
  custom_data TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (board_no, player_id)
);
INSERT INTO page_scores_by_number (player_id, score, updated_at, last_report_ms, board_no, custom_data)
  SELECT s.player_id, s.score, s.updated_at, s.last_report_ms, b.id, s.custom_data
  FROM page_scores s JOIN page_boards b ON b.game_id = s.game_id AND b.leaderboard_id = s.leaderboard_id;
DROP TABLE page_scores;
ALTER TABLE page_scores_by_number RENAME TO page_scores;
)" + rankIndex;
}

// The change log's tables (BoardSync::CHANGES) with the board's number in
// place of its two UUID texts, in the row and in the key; what they hold
// stays, so no service has to rebuild a board for the upgrade.
std::string ChangesByNumber(const std::string& tableKind, bool renameKey) {
    std::string script;
    for (int slot = 0; slot < 4; ++slot) {
        const std::string table = "page_score_changes_" + std::to_string(slot);
        const std::string next = table + "_by_number";
        script += "CREATE " + tableKind + "TABLE " + next + R"( (
  board_no BIGINT NOT NULL,
  version BIGINT NOT NULL,
  player_id BIGINT NOT NULL,
  score BIGINT NOT NULL,
  updated_at BIGINT NOT NULL,
  writer BIGINT,
  custom_data TEXT,
  PRIMARY KEY (board_no, version)
);
INSERT INTO )" + next + R"( (board_no, version, player_id, score, updated_at, writer, custom_data)
  SELECT b.id, c.version, c.player_id, c.score, c.updated_at, c.writer, c.custom_data
  FROM )" + table + R"( c JOIN page_boards b ON b.game_id = c.game_id AND b.leaderboard_id = c.leaderboard_id;
DROP TABLE )" + table + ";\nALTER TABLE " + next + " RENAME TO " + table + ";\n";
        if (renameKey)
            script += "ALTER INDEX " + next + "_pkey RENAME TO " + table + "_pkey;\n";
    }
    return script;
}

}  // namespace

const std::vector<Migration>& SocialMigrations() {
    static const std::vector<Migration> migrations = {
        {100, "social page: profiles, scores, achievements, guilds, friends, chat",
         Script("INTEGER PRIMARY KEY AUTOINCREMENT"), Script("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")},
        // Expired report keys are dropped by age on every report.
        {101, "social page: report keys by age",
         "CREATE INDEX page_reports_age ON page_reports (player_id, created_at);", ""},
        // A report writes its key on every call: clustered by its primary key
        // the table is one tree fewer to write. PostgreSQL has no such form.
        {102, "social page: report keys clustered by key", R"(
CREATE TABLE page_reports_keyed (
  player_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  report_key TEXT NOT NULL,
  answer TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (player_id, report_key)
) WITHOUT ROWID;
INSERT INTO page_reports_keyed (player_id, report_key, answer, created_at)
  SELECT player_id, report_key, answer, created_at FROM page_reports;
DROP TABLE page_reports;
ALTER TABLE page_reports_keyed RENAME TO page_reports;
CREATE INDEX page_reports_age ON page_reports (player_id, created_at);
)",
         "SELECT 1;"},
        // Pictures in chat: kept in the database (base64 text, so both
        // back ends store them alike), named by an unguessable token.
        {103, "social page: chat pictures", R"(
CREATE TABLE page_attachments (
  token TEXT PRIMARY KEY,
  game_id TEXT NOT NULL,
  owner_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  content_type TEXT NOT NULL,
  data TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
ALTER TABLE page_messages ADD COLUMN attachment TEXT;
)",
         ""},
        // The page resends an experience addition it got no answer to with
        // the same key; a key already applied is not counted again.
        {104, "social page: applied guild experience keys", R"(
CREATE TABLE page_guild_exp_keys (
  player_id BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  add_key TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (player_id, add_key)
);
CREATE INDEX page_guild_exp_keys_age ON page_guild_exp_keys (player_id, created_at);
)",
         ""},
        // A message the game sends again after a crash carries the key of the
        // first; a player's key is stored once. Messages without a key (the
        // page's own, an older game's) hold NULL, which never collides.
        {105, "social page: chat message keys", R"(
ALTER TABLE page_messages ADD COLUMN message_key TEXT;
CREATE UNIQUE INDEX page_messages_sender_key ON page_messages (sender_id, message_key);
)",
         ""},
        // Report keys, messages and notices past their time are deleted in
        // batches by age, across every player at once.
        {106, "social page: ages for retention", R"(
CREATE INDEX page_reports_created ON page_reports (created_at);
CREATE INDEX page_messages_age ON page_messages (created_at);
CREATE INDEX page_notices_age ON page_notices (created_at);
)",
         ""},
        // Guild experience keys past their week, across every player at once.
        {107, "social page: ages of guild experience keys",
         "CREATE INDEX page_guild_exp_keys_created ON page_guild_exp_keys (created_at);", ""},
        // Report keys in a ring of four tables of 15 days each, emptied
        // whole in turn instead of deleted row by row (ReportLog::RING);
        // each key moves to the table of the fortnight it was made in.
        {108, "social page: report keys in a ring of tables", ReportRing(" WITHOUT ROWID"), ReportRing("")},
        // Score rows name their board by a number instead of two UUID texts
        // in the row and in both indexes (BoardNumbers); the columns in an
        // order that leaves no padding. PostgreSQL reads a board whole in
        // the table's own order and ranks it in memory (BoardScan): no
        // statement there walks the rank index, which only cost over a third of
        // every row's bytes and an index write per new best. SQLite reads
        // a board along it.
        {109, "social page: boards by number in score rows",
         BoardsByNumber("INTEGER PRIMARY KEY AUTOINCREMENT",
                        "CREATE INDEX page_scores_rank ON page_scores (board_no, score DESC, updated_at, player_id);\n"),
         BoardsByNumber("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY", "")},
        // The change log names boards by number too: a logged new best is
        // about half its bytes, and the log of a hot board holds minutes of
        // them. It stays without WAL on PostgreSQL.
        {110, "social page: new bests logged by board number", ChangesByNumber("", false),
         ChangesByNumber("UNLOGGED ", true)},
    };
    return migrations;
}

}  // namespace devserver
