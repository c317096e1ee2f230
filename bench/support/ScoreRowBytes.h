// Bytes a stored score row takes on PostgreSQL with its indexes: the
// service's own table (boards by number) beside the older form that named
// the board by its game's and its own UUID texts in every row and index,
// both filled with the same rows the same way, in the same run.
#pragma once

#include <cstdint>
#include <string>

#include "server/db/Database.h"
#include "server/db/Migration.h"

namespace benchsupport {

struct ScoreRowSizes {
    double byNumber = 0;  // bytes a row, the service's table
    double byText = 0;    // bytes a row, the older form
};

// On `url`, an empty database of its own.
inline ScoreRowSizes MeasureScoreRowBytes(const std::string& url, int64_t rows) {
    auto db = devserver::Database::Open(url, 1);
    devserver::Migrate(*db, devserver::AllMigrations());
    const std::string game = "'0d5c7a9e-1b2f-4e3a-8c6d-2f4e6a8b0c1d'";
    const std::string board = "'7e3f1a2b-4c5d-4e6f-9a0b-1c2d3e4f5a6b'";
    const std::string series = "generate_series(1::bigint, " + std::to_string(rows) + ") g";
    const std::string values = "g, (g * 7919) % 1000003, '', 1700000000000 + g, 1700000000000 + g";
    return db->With([&](devserver::Connection& c) {
        // The scores' players need not exist for their size.
        c.ExecScript("SET session_replication_role = replica");
        c.ExecScript("INSERT INTO page_boards (game_id, leaderboard_id) VALUES (" + game + ", " + board +
                     "); INSERT INTO page_scores (board_no, player_id, score, custom_data, updated_at, "
                     "last_report_ms) SELECT b.id, " + values + " FROM page_boards b, " + series);
        c.ExecScript(R"(
CREATE TABLE scores_by_text (
  game_id TEXT NOT NULL,
  leaderboard_id TEXT NOT NULL,
  player_id BIGINT NOT NULL,
  score BIGINT NOT NULL,
  custom_data TEXT NOT NULL DEFAULT '',
  updated_at BIGINT NOT NULL,
  last_report_ms BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (game_id, leaderboard_id, player_id)
);
CREATE INDEX scores_by_text_rank ON scores_by_text (game_id, leaderboard_id, score DESC, updated_at, player_id);
INSERT INTO scores_by_text (game_id, leaderboard_id, player_id, score, custom_data, updated_at, last_report_ms)
  SELECT )" + game + ", " + board + ", " + values + " FROM " + series);
        devserver::Rows sizes = c.Query(
            "SELECT pg_total_relation_size('page_scores'), pg_total_relation_size('scores_by_text'), "
            "(SELECT COUNT(*) FROM page_scores), (SELECT COUNT(*) FROM scores_by_text)");
        ScoreRowSizes out;
        if (sizes.Int(0, 2) > 0 && sizes.Int(0, 3) > 0) {
            out.byNumber = static_cast<double>(sizes.Int(0, 0)) / static_cast<double>(sizes.Int(0, 2));
            out.byText = static_cast<double>(sizes.Int(0, 1)) / static_cast<double>(sizes.Int(0, 3));
        }
        return out;
    });
}

}  // namespace benchsupport
