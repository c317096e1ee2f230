// Achievement definitions from the games file and progress in page_achievements.
#include "server/social/Achievements.h"

#include <ctime>

#include "server/http/Http.h"
#include "server/social/PageError.h"
#include "server/social/ReportLog.h"

namespace devserver::social {
namespace {

using nlohmann::json;

// Joins the achievements of the games file with the player rows in page_achievements. Definitions
// builds the numbered list that the other methods match rows against by id. List reads the
// player's rows once and merges them into that list, while Report works out new progress and
// writes it in one transaction together with the report key's answer. KindOf takes a type as a
// name or as its digit, and a type it does not know, an empty one included, counts as OneTime.
AchievementKind KindOf(const std::string& type) {
    if (type == "progress" || type == "0") return AchievementKind::Progress;
    if (type == "incremental" || type == "1") return AchievementKind::Incremental;
    return AchievementKind::OneTime;
}

// At least 1, because Report completes an achievement once scores reach the goal: with a goal of
// 0, a report of 0 would complete it. OneTime ignores the configured number.
int64_t Goal(const AchievementDef& def) {
    if (def.kind == AchievementKind::OneTime) return 1;
    return std::max<int64_t>(1, def.entry->scoresToComplete);
}

}  // namespace

// Each entry points into `game`, so the result must not outlive it. The parsed achievements and
// the raw JSON array are paired by position, which holds only while both keep the same order.
std::vector<AchievementDef> Achievements::Definitions(const Game& game) {
    std::vector<AchievementDef> defs;
    const json* raw = nullptr;
    if (auto it = game.raw.find("achievements"); it != game.raw.end() && it->is_array()) raw = &*it;
    for (size_t i = 0; i < game.achievements.size(); ++i) {
        AchievementDef def;
        def.entry = &game.achievements[i];
        auto number = http::ParseInt(def.entry->achId);
        // For the third entry, "12" gives 12, while "abc", "0" or "1000000" gives its position, 3.
        def.id = number && *number > 0 && *number < 1000000 ? static_cast<int>(*number) : static_cast<int>(i + 1);
        def.kind = KindOf(def.entry->type);
        def.order = static_cast<int>(i);
        if (raw && i < raw->size() && (*raw)[i].is_object()) {
            const json& e = (*raw)[i];
            // A missing field or one of the wrong type keeps the default: published, with no icon.
            if (auto p = e.find("published"); p != e.end() && p->is_boolean()) def.published = p->get<bool>();
            if (auto u = e.find("icon_url"); u != e.end() && u->is_string()) def.iconUrl = u->get<std::string>();
        }
        defs.push_back(def);
    }
    return defs;
}

// Sums the points as the games file has them now, so a changed value also counts for earlier
// completions. Rows whose id is no longer defined add nothing. It reads through the caller's
// connection, which lets Report see its own uncommitted write.
int64_t Achievements::Points(Connection& c, const Game& game, int64_t playerId) {
    int64_t points = 0;
    Rows done = c.Query("SELECT ach_id FROM page_achievements WHERE player_id = $1 AND completed_at > 0", {playerId});
    const auto defs = Definitions(game);
    for (size_t r = 0; r < done.Size(); ++r)
        for (const auto& def : defs)
            if (def.id == done.Int(r, 0)) points += def.entry->points;
    return points;
}

json Achievements::List(const Game& game, int64_t playerId) {
    if (game.achievements.empty()) throw PageError(404, CODE_NO_ACHIEVEMENTS, "NoAchievementsForTheGame");
    return m_db.With([&](Connection& c) -> json {
        Rows rows = c.Query("SELECT ach_id, scores, completed_at FROM page_achievements WHERE player_id = $1",
                            {playerId});
        json list = json::array();
        int64_t points = 0;
        for (const AchievementDef& def : Definitions(game)) {
            // Skipped before the sum, so an unpublished achievement adds nothing to "scores" in
            // this answer.
            if (!def.published) continue;
            // These zeros stand for a player with no row yet: no progress, level 0, not completed.
            int64_t scores = 0, completedAt = 0;
            for (size_t r = 0; r < rows.Size(); ++r)
                if (rows.Int(r, 0) == def.id) {
                    scores = rows.Int(r, 1);
                    completedAt = rows.Int(r, 2);
                }
            if (completedAt > 0) points += def.entry->points;
            // completed_at is kept in seconds and sent in milliseconds: 1700000000 becomes
            // 1700000000000, and 0 stays 0 for one not completed.
            list.push_back({{"ach_id", def.id},
                            {"name", def.entry->name},
                            {"description", def.entry->description},
                            {"type", static_cast<int>(def.kind)},
                            {"icon_url", def.iconUrl},
                            {"order", def.order},
                            {"points", def.entry->points},
                            {"scores", scores},
                            {"scores_to_complete", Goal(def)},
                            {"is_multi_level", false},
                            {"level", completedAt > 0 ? 1 : 0},
                            {"levels_data", json::array({{{"points", def.entry->points},
                                                          {"score_to_complete", Goal(def)}}})},
                            {"is_completed", completedAt > 0},
                            {"completionDate", completedAt * 1000}});
        }
        return {{"achievements", list}, {"scores", points}};
    });
}

Achievements::Outcome Achievements::Report(const Game& game, int64_t playerId, int achId, int64_t progress,
                                           const std::string& reportKey) {
    if (game.achievements.empty()) throw PageError(404, CODE_NO_ACHIEVEMENTS, "NoAchievementsForTheGame");
    // Points into `defs`, so `defs` has to stay alive until the transaction below has run.
    const AchievementDef* def = nullptr;
    const auto defs = Definitions(game);
    for (const auto& d : defs)
        if (d.id == achId) def = &d;
    if (!def) throw PageError(404, CODE_NO_SUCH_ACHIEVEMENT, "NoSuchAchievement");
    if (!def->published) throw PageError(409, CODE_ACHIEVEMENT_NOT_PUBLISHED, "AchievementIsNotPublished");
    if (progress < 0) throw PageError(400, CODE_WRONG_ACHIEVEMENT_TYPE, "WrongAchievementType");
    // Read once, so the key's lookup, the completion time and the stored answer share the same
    // moment.
    const int64_t now = m_clock ? m_clock() : static_cast<int64_t>(std::time(nullptr));
    const int64_t goal = Goal(*def);

    // The key lookup, the progress and the stored answer belong to one transaction; split up, a
    // report could be counted without its key being remembered, and a repeat would count again.
    return m_db.Transaction([&](Connection& c) -> Outcome {
        Outcome out;
        // A repeat returns only the stored answer. Both point totals stay 0 and `completed` stays
        // empty, so the totals of such an outcome are not the player's real ones.
        if (auto answer = ReportLog::Find(c, playerId, reportKey, now)) {
            out.answer = *answer;
            return out;
        }
        out.pointsBefore = Points(c, game, playerId);
        Rows row = c.Query("SELECT scores, completed_at FROM page_achievements WHERE player_id = $1 AND ach_id = $2",
                           {playerId, int64_t{achId}});
        const int64_t oldScores = row.Empty() ? 0 : row.Int(0, 0);
        const int64_t oldCompleted = row.Empty() ? 0 : row.Int(0, 1);
        int64_t scores = oldScores;
        // With 4 held and 3 reported, Progress stays at 4 and Incremental goes to 7. Progress
        // never moves back on a lower report; OneTime turns to 1 on a number above 0 and stays
        // there.
        switch (def->kind) {
            case AchievementKind::Progress: scores = std::max(oldScores, progress); break;
            case AchievementKind::Incremental: scores = oldScores + progress; break;
            case AchievementKind::OneTime: scores = std::max<int64_t>(oldScores, progress > 0 ? 1 : 0); break;
        }
        // Caps at the goal: 8 held plus 5 reported, with a goal of 10, is stored as 10.
        scores = std::min(scores, goal);
        // The first completion time is kept for good, so later reports don't move it, and an
        // achievement stays completed even if its goal is raised afterwards.
        const int64_t completed = oldCompleted > 0 ? oldCompleted : (scores >= goal ? now : 0);
        c.Query("INSERT INTO page_achievements (player_id, ach_id, scores, completed_at) VALUES ($1, $2, $3, $4) "
                "ON CONFLICT (player_id, ach_id) DO UPDATE SET scores = excluded.scores, "
                "completed_at = excluded.completed_at",
                {playerId, int64_t{achId}, scores, completed});
        // Must follow the upsert: the difference from pointsBefore is what this report earned.
        out.pointsAfter = Points(c, game, playerId);
        out.answer = {{"scores", scores}, {"is_completed", completed > 0}};
        // Filled only on the step from open to completed, so further reports on a finished
        // achievement do not announce it again.
        if (oldCompleted == 0 && completed > 0)
            out.completed = json{{"name", def->entry->name},
                                 {"description", def->entry->description},
                                 {"ach_id", def->id},
                                 {"icon_url", def->iconUrl},
                                 {"points", def->entry->points}};
        ReportLog::Store(c, playerId, reportKey, out.answer, now);
        return out;
    });
}

}  // namespace devserver::social
