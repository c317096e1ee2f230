// Score reports and leaderboards, achievement reports and progress.
#include <cstdlib>

#include "server/http/Http.h"
#include "server/social/PageHttp.h"
#include "server/social/PageRoutes.h"
#include "server/social/PlayerRanks.h"

namespace devserver::social {
namespace {

using nlohmann::json;

// A score as the game sends it: the decimal or exponent text of a float,
// or a JSON number.
double ScoreOf(const json& body) {
    // A JSON number is taken as it is; everything else goes through its text, so "1.5e3" gives
    // 1500.
    auto it = body.find("score");
    if (it != body.end() && it->is_number()) return it->get<double>();
    const std::string text = Text(body, "score");
    // A missing member, a null and an empty text all end here.
    if (text.empty()) throw PageError(400, CODE_UNKNOWN, "ScoreRequired");
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be used up: for "12abc" strtod stops after "12", so the score is refused
    // and not cut to 12. Comparing with the size also catches a zero byte inside the text.
    if (end != text.c_str() + text.size()) throw PageError(400, CODE_UNKNOWN, "BadScore");
    return value;
}

}  // namespace

void RegisterPageScoreRoutes(http::Router& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores) {
    SocialStores& s = *stores;

    server.Post("/page/leaderboards/report", Authed(ctx, stores, [&s](const httplib::Request&, httplib::Response& res,
                                                                      const PageCaller& who, const json& body) {
                    // If ScoreOf throws, Report is not called and no score is counted. A missing
                    // custom_data or report_key is passed on as "".
                    http::SendJson(res, s.leaderboards.Report(who.game, who.player.playerId, Text(body, "leaderboard_id"),
                                                              ScoreOf(body), Text(body, "custom_data"),
                                                              Text(body, "report_key")));
                }));

    // The board's versions come with the session: one round trip, and none
    // more while no other service changed the board.
    auto boardOf = [](const httplib::Request& req) { return httplib::detail::decode_url(req.matches[1], false); };
    // Copies `boardOf`, since the handler outlives this function. Authed calls it while looking up
    // the session, before the handler below runs; both take the board id from the same path
    // segment, so the versions belong to the board that is read.
    auto versionsOf = [boardOf](const httplib::Request& req) { return Leaderboards::VersionsForRead(boardOf(req)); };
    // Served from memory after the session lookup: a plain read, marked
    // by the same pattern it is routed by.
    const std::string boardRead = R"(/page/leaderboards/([^/]{1,200}))";
    server.MarkRead(boardRead);
    // The pattern takes a single segment without a slash, so /page/leaderboards/report has the
    // shape of a board id as well; the two routes are kept apart by their methods, POST and GET.
    server.Get(boardRead,
               Authed(ctx, stores, versionsOf,
                      [&s, boardOf](const httplib::Request& req, httplib::Response& res, const PageCaller& who,
                                    const json&) {
                          // Read gives finished text, which is sent as it is, without passing
                          // through SendJson. The versions are those fetched with the session.
                          res.set_content(s.leaderboards.Read(who.game, who.player.playerId, boardOf(req),
                                                              Origin(req), who.player.versions),
                                          "application/json");
                      }));

    server.Get("/page/achievements", Authed(ctx, stores, [&s](const httplib::Request&, httplib::Response& res,
                                                              const PageCaller& who, const json&) {
                   http::SendJson(res, s.achievements.List(who.game, who.player.playerId));
               }));

    server.Post("/page/achievements/report", Authed(ctx, stores, [&s](const httplib::Request&, httplib::Response& res,
                                                                      const PageCaller& who, const json& body) {
                    // A missing or unreadable id becomes -1 and so gets the same 404 as one out of
                    // range. The check must stay ahead of the cast to int below, which could
                    // otherwise cut a large number down to some other valid id.
                    const int64_t id = Integer(body, "ach_id", -1);
                    if (id < 0 || id > 1000000) throw PageError(404, CODE_NO_SUCH_ACHIEVEMENT, "NoSuchAchievement");
                    auto out = s.achievements.Report(who.game, who.player.playerId, static_cast<int>(id),
                                                     Integer(body, "progress", 0), Text(body, "report_key"));
                    // A copy of the store's answer, to which the members below are added.
                    json answer = out.answer;
                    // Present only when the report produced a value, so the client can tell "does
                    // not apply" from a value.
                    if (out.completed) answer["completed"] = *out.completed;
                    // Ranks are worked out from the points on either side of the report. Points
                    // may grow within one rank, so the indexes are compared and not the points:
                    // going from index 2 to 3 adds "rank_changed" with both, while staying at 2
                    // adds nothing.
                    const PlayerRank before = PlayerRank::ForPoints(out.pointsBefore);
                    const PlayerRank after = PlayerRank::ForPoints(out.pointsAfter);
                    if (out.completed && before.index != after.index)
                        answer["rank_changed"] = {{"previous_rank_index", before.index},
                                                  {"previous_rank_name", before.name},
                                                  {"current_rank_index", after.index},
                                                  {"current_rank_name", after.name}};
                    http::SendJson(res, answer);
                }));
}

}  // namespace devserver::social
