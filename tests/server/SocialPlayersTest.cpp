// The social API's sessions, profiles, scores and achievements at the HTTP
// level, on SQLite and PostgreSQL.
#include <filesystem>
#include <fstream>
#include <thread>

#include "SocialFixture.h"

namespace testsupport {
namespace {

using nlohmann::json;

// Two logins from one device give two live sessions of one player. A name set by the second login
// shows through the first token, and logging out the first token leaves the second working, so the
// name belongs to the player and the logout to the session.
TEST_P(SocialTest, GuestSessionsAreThePlayersOwnAndEndAtLogout) {
    const std::string token = Guest("device-1", "Alice");
    ASSERT_FALSE(token.empty());
    PageAnswer me = Get("/page/me", token);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.body["display_name"], "Alice");
    EXPECT_FALSE(me.body["avatar_url"].get<std::string>().empty());

    // The same device is the same player, and a new name sticks.
    const std::string again = Guest("device-1", "Alice B");
    EXPECT_EQ(IdOf(again), me.body["quorvel_id"]);
    EXPECT_EQ(Get("/page/me", token).body["display_name"], "Alice B");

    for (const std::string& bad : {std::string(), std::string("not-a-token")}) {
        PageAnswer refused = Get("/page/me", bad);
        EXPECT_EQ(refused.status, 401);
        EXPECT_EQ(refused.body["code"], 2);
    }
    // A page session is no backend token.
    auto rest = client->Get(("/v1/saves?collection=c&game_id=" + std::string(SOCIAL_GAME) + "&public_key=" + SOCIAL_KEY).c_str(),
                            {{"Authorization", "Bearer " + token}});
    // httplib's result is empty when no response came, so this must stop the test before the
    // status is read through it.
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->status, 401);

    EXPECT_EQ(Post("/page/auth/logout", json::object(), token).status, 200);
    // Order matters from here: the first token is dead after the logout, so every check that needs
    // it alive stands above.
    EXPECT_EQ(Get("/page/me", token).status, 401);
    EXPECT_EQ(Get("/page/me", again).status, 200);
}

// The refusals are told apart by status: 403 for a wrong game key, 400 for a missing or malformed
// field, 401 for a wrong password.
TEST_P(SocialTest, LoginsCheckTheGameAndTheirInputs) {
    EXPECT_EQ(Post("/page/auth/guest", {{"game_id", SOCIAL_GAME}, {"public_key", "wrong"}, {"device_id", "d"}}).status,
              403);
    EXPECT_EQ(Post("/page/auth/guest", {{"game_id", SOCIAL_GAME}, {"public_key", SOCIAL_KEY}}).status, 400);
    EXPECT_EQ(Post("/page/auth/guest",
                   {{"game_id", SOCIAL_GAME}, {"public_key", SOCIAL_KEY}, {"device_id", "d"}, {"display_name", "a\nb"}})
                  .status,
              400);

    // Nothing registers "bob" beforehand. The first login is accepted as it is, the second must
    // reach the same player, and from then on another password for that login is refused.
    const json creds = {{"game_id", SOCIAL_GAME}, {"public_key", SOCIAL_KEY}, {"login", "bob"}, {"password", "hunter22"}};
    PageAnswer first = Post("/page/auth/credentials", creds);
    ASSERT_EQ(first.status, 200);
    PageAnswer second = Post("/page/auth/credentials", creds);
    EXPECT_EQ(second.body["player"]["quorvel_id"], first.body["player"]["quorvel_id"]);
    json wrong = creds;
    wrong["password"] = "hunter23";
    EXPECT_EQ(Post("/page/auth/credentials", wrong).status, 401);

    // This login carries no password: the same user_name alone must lead back to the same player,
    // and not to the one behind the credentials login.
    const json custom = {{"game_id", SOCIAL_GAME}, {"public_key", SOCIAL_KEY}, {"user_name", "u-1"}, {"display_name", "Cee"}};
    PageAnswer c1 = Post("/page/auth/custom", custom);
    ASSERT_EQ(c1.status, 200);
    EXPECT_EQ(c1.body["player"]["display_name"], "Cee");
    EXPECT_EQ(Post("/page/auth/custom", custom).body["player"]["quorvel_id"], c1.body["player"]["quorvel_id"]);
    EXPECT_NE(c1.body["player"]["quorvel_id"], first.body["player"]["quorvel_id"]);
}

TEST_P(SocialTest, NamesAndAvatarsAreStoredAsGiven) {
    const std::string token = Guest("device-n", "Nia");
    // The quote and the semicolon would end an SQL string and start a new statement if the name
    // were pasted into the query text. The name must come back unchanged, both in the answer and
    // on a later read.
    const std::string sqlish = "Robert'); DROP TABLE players;--";
    PageAnswer renamed = Post("/page/me/name", {{"display_name", sqlish}}, token);
    ASSERT_EQ(renamed.status, 200);
    EXPECT_EQ(renamed.body["display_name"], sqlish);
    EXPECT_EQ(Get("/page/me", token).body["display_name"], sqlish);
    EXPECT_EQ(Post("/page/me/name", {{"display_name", "   "}}, token).status, 400);

    PageAnswer avatars = Get("/page/avatars/default", token);
    ASSERT_EQ(avatars.status, 200);
    ASSERT_EQ(avatars.body["avatars_info"].size(), 12u);
    PageAnswer set = Post("/page/me/avatar", {{"avatar_id", 7}}, token);
    ASSERT_EQ(set.status, 200);
    EXPECT_EQ(set.body["avatar_url"], avatars.body["remote_url"].get<std::string>() + "7.svg");
    // 0 and 13 lie just outside the twelve default pictures, so an off-by-one in the range check
    // fails here.
    for (int bad : {0, 13, -1}) EXPECT_EQ(Post("/page/me/avatar", {{"avatar_id", bad}}, token).status, 400) << bad;
}

TEST_P(SocialTest, EachGameServesItsOwnAvatarsAndOnlyThoseCanBeChosen) {
    const std::string token = Guest("device-ga", "Gia");
    PageAnswer own = Get("/page/avatars/game", token);
    ASSERT_EQ(own.status, 200);
    // The whole array is compared, so the order of the entries counts, and so would any added
    // field.
    EXPECT_EQ(own.body["avatars_info"], json::parse(R"([{"name":"Bomb","id":101},{"name":"Dynamite","id":102}])"));
    PageAnswer set = Post("/page/me/avatar", {{"avatar_id", 102}}, token);
    ASSERT_EQ(set.status, 200);
    EXPECT_EQ(set.body["avatar_url"], own.body["remote_url"].get<std::string>() + "102.svg");
    // 100 and 103 are the direct neighbours of this game's 101 and 102.
    for (int bad : {103, 1000, 100}) EXPECT_EQ(Post("/page/me/avatar", {{"avatar_id", bad}}, token).status, 400) << bad;

    // Another game has none of its own, and cannot take this game's pictures.
    const std::string other = Guest("device-gb", "Gus", THROTTLED_GAME, THROTTLED_KEY);
    // Neither this request nor the one below names a game: the service must take it from the
    // session.
    PageAnswer none = Get("/page/avatars/game", other);
    ASSERT_EQ(none.status, 200);
    EXPECT_TRUE(none.body["avatars_info"].empty());
    EXPECT_EQ(Post("/page/me/avatar", {{"avatar_id", 101}}, other).status, 400);
}

// A plain TEST, as it only reads the source tree and needs no service or database, so it runs once
// and not per backend.
TEST(ShippedGames, EveryDemoGameHasAvatarsWhosePicturesAreServed) {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/resources/devserver/games.json");
    const json doc = json::parse(in);
    ASSERT_FALSE(doc["games"].empty());
    for (const json& game : doc["games"]) {
        const json& avatars = game["page"]["avatars"];
        EXPECT_GE(avatars.size(), 3u) << game["game_id"];
        for (const json& a : avatars) {
            const int id = a["id"];
            // A player picks a picture by avatar_id alone, so default and game pictures share one
            // range of numbers. Starting at 100 keeps a game's own ids clear of the twelve
            // defaults.
            EXPECT_GE(id, 100);
            EXPECT_TRUE(std::filesystem::exists(std::string(QV_SOURCE_DIR) + "/server/page/img/avatars/" +
                                                std::to_string(id) + ".svg"))
                << id;
        }
    }
}

TEST_P(SocialTest, LeaderboardKeepsEachPlayersBestAndRanksThem) {
    const std::string a = Guest("da", "Ann"), b = Guest("db", "Ben \"B\" \\ \u00e9"), c = Guest("dc", "Cid");
    // Texts that the records' JSON must escape.
    const std::string kCustom = "a b&c \"q\" \\ \n\t \u00e9 \x01 </script>";
    // The score is passed as json, so that a case can send it as text, as a number or as something
    // invalid.
    auto report = [&](const std::string& token, const json& score, const std::string& key) {
        return Post("/page/leaderboards/report",
                    {{"leaderboard_id", "highscores"}, {"score", score}, {"custom_data", kCustom}, {"report_key", key}},
                    token);
    };
    // The full body is compared, so a field added to the answer fails here too.
    EXPECT_EQ(report(a, "1234", "a1").body, json({{"new_best", true}, {"rank", 1}, {"score", 1234}}));
    EXPECT_EQ(report(b, "5000", "b1").body["rank"], 1);
    EXPECT_EQ(report(c, 1.5e3, "c1").body["score"], 1500);
    // A lower score later leaves the best in place.
    EXPECT_EQ(report(b, "10", "b2").body, json({{"new_best", false}, {"rank", 1}, {"score", 5000}}));
    // Scores may come in exponent form: 1.2345E+04 is 12345, which beats Ann's earlier 1234 and
    // lifts her above Ben's 5000.
    EXPECT_EQ(report(a, "1.2345E+04", "a2").body["score"], 12345);
    // "inf" is the subtle one: common parsers such as strtod accept it as a number, yet it must
    // not become a score.
    for (const json& bad : {json("abc"), json("inf"), json("")}) EXPECT_EQ(report(a, bad, "x").status, 400) << bad;

    PageAnswer board = Get("/page/leaderboards/highscores", c);
    ASSERT_EQ(board.status, 200);
    EXPECT_EQ(board.body["leaderboard_name"], "High scores");
    // The outer rank and score are the caller's own. The bests are now Ann 12345, Ben 5000 and Cid
    // 1500, so Cid reads rank 3.
    EXPECT_EQ(board.body["rank"], 3);
    EXPECT_EQ(board.body["score"], 1500);
    const json& records = board.body["records"];
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["display_name"], "Ann");
    EXPECT_EQ(records[0]["score"], 12345);
    EXPECT_EQ(records[0]["custom_data"], kCustom);
    EXPECT_EQ(records[1]["display_name"], "Ben \"B\" \\ \u00e9");
    for (const json& record : records) {  // the fields of a record, no more and no fewer
        std::vector<std::string> names;
        for (const auto& item : record.items()) names.push_back(item.key());
        // nlohmann's json keeps object keys sorted, so this list must be in byte order; a new
        // field goes in at its sorted place, not at the end.
        EXPECT_EQ(names, (std::vector<std::string>{"avatar_url", "custom_data", "display_name", "globalRank",
                                                   "quorvel_id", "rank", "score"}));
    }
    EXPECT_EQ(records[1]["rank"], 2);
    EXPECT_FALSE(records[1]["quorvel_id"].get<std::string>().empty());
    EXPECT_EQ(records[2]["globalRank"], 3);
    // Without friends or a guild, the player's circles hold only the player.
    ASSERT_EQ(board.body["friends"].size(), 1u);
    // In a circle, rank counts within that circle and globalRank over the whole board: Cid is
    // first of one here, but third of three overall.
    EXPECT_EQ(board.body["friends"][0]["rank"], 1);
    EXPECT_EQ(board.body["friends"][0]["globalRank"], 3);
    EXPECT_EQ(board.body["guildMates"].size(), 1u);

    PageAnswer empty = Get("/page/leaderboards/weekly", c);
    // A known board without reports answers normally, with rank 0 for a player who has no place on
    // it; only an unknown id is an error.
    EXPECT_EQ(empty.body["rank"], 0);
    EXPECT_TRUE(empty.body["records"].empty());
    for (const char* path : {"/page/leaderboards/nope"}) {
        PageAnswer unknown = Get(path, c);
        EXPECT_EQ(unknown.status, 404);
        EXPECT_EQ(unknown.body["code"], 7);
    }
    EXPECT_EQ(report(a, "1", "n").status, 200);
    EXPECT_EQ(Post("/page/leaderboards/report", {{"leaderboard_id", "nope"}, {"score", "1"}}, a).body["code"], 7);
}

// The second report has a new key and comes too soon, so it gets 429. The third comes just as soon
// but reuses the first key, so it must get the stored answer: a known key has to be recognised
// before the throttle refuses.
TEST_P(SocialTest, ReportsTooOftenAreRefusedButARepeatIsAnsweredAgain) {
    const std::string t = Guest("dt", "Tia", THROTTLED_GAME, THROTTLED_KEY);
    auto report = [&](const std::string& score, const std::string& key) {
        return Post("/page/leaderboards/report", {{"leaderboard_id", "highscores"}, {"score", score}, {"report_key", key}}, t);
    };
    PageAnswer first = report("300", "dev|0|highscores|300|");
    ASSERT_EQ(first.status, 200);
    PageAnswer other = report("900", "dev|1|highscores|900|");
    EXPECT_EQ(other.status, 429);
    EXPECT_EQ(other.body["code"], 15);
    // The game sends an unconfirmed report again with the same id.
    PageAnswer repeat = report("300", "dev|0|highscores|300|");
    EXPECT_EQ(repeat.status, 200);
    EXPECT_EQ(repeat.body, first.body);
    // Still 300: the refused 900 left no trace on the board.
    EXPECT_EQ(Get("/page/leaderboards/highscores", t).body["score"], 300);
}

TEST_P(SocialTest, AchievementsCountProgressOnceAndEarnPoints) {
    const std::string t = Guest("dach", "Ace");
    PageAnswer list = Get("/page/achievements", t);
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.body["achievements"].size(), 2u);  // the unpublished one is hidden
    EXPECT_EQ(list.body["achievements"][1]["type"], 1);
    EXPECT_EQ(list.body["achievements"][1]["scores_to_complete"], 10);

    auto report = [&](int id, int progress, const std::string& key) {
        return Post("/page/achievements/report", {{"ach_id", id}, {"progress", progress}, {"report_key", key}}, t);
    };
    // The scores in this answer are the progress on that achievement: k1 makes 4, its repeat
    // leaves 4, and k2 adds 3 to make 7 of the 10 needed.
    EXPECT_EQ(report(2, 4, "k1").body["scores"], 4);
    EXPECT_EQ(report(2, 4, "k1").body["scores"], 4);  // a repeat of k1 adds nothing
    EXPECT_EQ(report(2, 3, "k2").body["scores"], 7);
    PageAnswer done = report(1, 1, "k3");
    ASSERT_EQ(done.status, 200);
    EXPECT_EQ(done.body["completed"]["name"], "First defuse");
    EXPECT_EQ(done.body["rank_changed"]["current_rank_name"], "Cadet");
    // k4 is a fresh key, so this is not k3's answer given again; "completed" is absent because the
    // achievement was already done.
    EXPECT_FALSE(report(1, 1, "k4").body.contains("completed"));  // completes only once

    for (auto [id, code] : {std::pair{99, 12}, std::pair{3, 14}}) {
        PageAnswer refused = report(id, 1, "r" + std::to_string(id));
        EXPECT_EQ(refused.body["code"], code) << id;
    }
    PageAnswer after = Get("/page/achievements", t);
    // The outer scores are the player's points, not a sum of progress. Achievement 2 is
    // unfinished, and its 7 stays in its own entry.
    EXPECT_EQ(after.body["scores"], 10);
    EXPECT_EQ(after.body["achievements"][0]["is_completed"], true);
    EXPECT_EQ(after.body["achievements"][1]["scores"], 7);
    EXPECT_EQ(Get("/page/me", t).body["rank_name"], "Cadet");
}

TEST_P(SocialTest, TheServiceServesThePageFilesOnly) {
    auto index = client->Get("/");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    EXPECT_NE(index->body.find("/js/main.js"), std::string::npos);
    EXPECT_EQ(index->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // Only a header can keep the page out of other sites' frames.
    const std::string policy = index->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("frame-ancestors 'self'"), std::string::npos) << policy;
    EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << policy;
    auto js = client->Get("/js/main.js");
    ASSERT_TRUE(js);
    EXPECT_EQ(js->status, 200);
    EXPECT_EQ(js->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    // The icon that the page names, and the one browsers ask for unasked.
    EXPECT_NE(index->body.find(R"(rel="icon" type="image/png" href="/img/icon.png")"), std::string::npos);
    for (const char* path : {"/img/icon.png", "/favicon.ico"}) {
        auto icon = client->Get(path);
        ASSERT_TRUE(icon) << path;
        EXPECT_EQ(icon->status, 200) << path;
        EXPECT_EQ(icon->get_header_value("Content-Type"), "image/png") << path;
        // These eight bytes are the PNG signature, so the content itself is checked, even for the
        // path that ends in .ico.
        EXPECT_EQ(icon->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << path;
    }
    // The second path holds ".." in percent-encoded form, so a check made before decoding would
    // miss it. The other two are a dot file inside a served folder and a folder that is not
    // served.
    for (const char* path : {"/js/../CMakeLists.txt", "/js/%2e%2e/CMakeLists.txt", "/css/.hidden", "/other/x.js"}) {
        auto r = client->Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
    }
}

// One instantiation serves the whole suite: it also runs the SocialTest cases of other source
// files linked into the same binary, so a second one there would run them all again.
INSTANTIATE_TEST_SUITE_P(Backends, SocialTest, ::testing::ValuesIn(TEST_ON_POSTGRES), SocialBackendName);

}  // namespace
}  // namespace testsupport
