// The leaderboard answer is served from memory: every write that shows on
// it (scores, names, avatars, friendships, guild memberships, logouts) must
// show on the very next read, on SQLite and PostgreSQL.
#include "SocialFixture.h"

namespace testsupport {
namespace {

using nlohmann::json;

std::vector<std::string> Names(const json& rows) {
    std::vector<std::string> out;
    for (const json& row : rows)
        out.push_back(row["display_name"]);
    return out;
}

TEST_P(SocialTest, BoardReadsSeeEveryWriteAtOnce) {
    const std::string a = Guest("fa", "Ann"), b = Guest("fb", "Ben"), c = Guest("fc", "Cid");
    auto report = [&](const std::string& token, int score) {
        return Post("/page/leaderboards/report",
                    {{"leaderboard_id", "highscores"}, {"score", score}}, token);
    };
    auto board = [&](const std::string& token) {
        return Get("/page/leaderboards/highscores", token).body;
    };
    ASSERT_EQ(report(a, 100).status, 200);
    ASSERT_EQ(report(b, 50).status, 200);
    EXPECT_EQ(Names(board(a)["records"]), (std::vector<std::string>{"Ann", "Ben"}));

    // A new best reorders the board; a lower score changes nothing.
    EXPECT_EQ(report(b, 200).body["rank"], 1);
    json seen = board(a);
    EXPECT_EQ(Names(seen["records"]), (std::vector<std::string>{"Ben", "Ann"}));
    EXPECT_EQ(seen["rank"], 2);
    EXPECT_EQ(report(b, 10).body["score"], 200);
    EXPECT_EQ(board(b)["score"], 200);
    // A player who was not on the board yet gets a row and a rank.
    EXPECT_EQ(board(c)["rank"], 0);
    ASSERT_EQ(report(c, 150).status, 200);
    EXPECT_EQ(board(c)["rank"], 2);

    ASSERT_EQ(Post("/page/me/name", {{"display_name", "<b>Bo</b>"}}, b).status, 200);
    ASSERT_EQ(Post("/page/me/avatar", {{"avatar_id", 5}}, b).status, 200);
    seen = board(a);
    EXPECT_EQ(seen["records"][0]["display_name"], "<b>Bo</b>");
    EXPECT_NE(seen["records"][0]["avatar_url"].get<std::string>().find("/img/avatars/5.svg"),
              std::string::npos);

    // Friends join the player's circle when accepted and leave it when removed.
    EXPECT_EQ(Names(board(a)["friends"]), (std::vector<std::string>{"Ann"}));
    ASSERT_EQ(Post("/page/friends/add", {{"friend_id", IdOf(b)}}, a).status, 200);
    EXPECT_EQ(Names(board(a)["friends"]),
              (std::vector<std::string>{"Ann"}));  // only a request so far
    ASSERT_EQ(Post("/page/friends/add", {{"friend_id", IdOf(a)}}, b).status, 200);
    seen = board(a);
    EXPECT_EQ(Names(seen["friends"]), (std::vector<std::string>{"<b>Bo</b>", "Ann"}));
    EXPECT_EQ(seen["friends"][1]["rank"], 2);
    EXPECT_EQ(seen["friends"][1]["globalRank"], 3);
    ASSERT_EQ(Post("/page/friends/remove", {{"friend_id", IdOf(b)}}, a).status, 200);
    EXPECT_EQ(Names(board(a)["friends"]), (std::vector<std::string>{"Ann"}));

    // Guild mates likewise, on joining and on leaving.
    PageAnswer guild = Post("/page/guilds", {{"name", "Fresh"}, {"open", 1}}, c);
    ASSERT_EQ(guild.status, 200);
    EXPECT_EQ(Names(board(a)["guildMates"]), (std::vector<std::string>{"Ann"}));
    ASSERT_EQ(Post("/page/guilds/join", {{"guild_id", guild.body["guild_id"]}}, a).status, 200);
    EXPECT_EQ(Names(board(a)["guildMates"]), (std::vector<std::string>{"Cid", "Ann"}));
    ASSERT_EQ(Post("/page/guilds/leave", json::object(), a).status, 200);
    EXPECT_EQ(Names(board(a)["guildMates"]), (std::vector<std::string>{"Ann"}));

    // A session that was just used ends with its logout.
    ASSERT_EQ(Post("/page/auth/logout", json::object(), a).status, 200);
    EXPECT_EQ(Get("/page/leaderboards/highscores", a).status, 401);
}

}  // namespace
}  // namespace testsupport
