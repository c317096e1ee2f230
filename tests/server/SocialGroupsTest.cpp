// The social API's guilds, friends and chat at the HTTP level, on SQLite
// and PostgreSQL.
#include <future>
#include <iterator>

#include "SocialFixture.h"

namespace testsupport {
namespace {

using nlohmann::json;

// One long story on shared state: Olga's open guild and Gil's closed one live on through the
// steps, so the later counts and searches depend on the earlier joins and departures.
TEST_P(SocialTest, GuildsTakeMembersByTheirRules) {
    const std::string owner = Guest("g1", "Olga"), joiner = Guest("g2", "Jon"), asker = Guest("g3", "Ask");
    PageAnswer created = Post("/page/guilds", {{"name", "Red 100%"}, {"description", "We defuse"}, {"open", 1}}, owner);
    ASSERT_EQ(created.status, 200);
    const std::string openId = created.body["guild_id"];
    // Differs from the first name only in case, and Jon is in no guild yet, so the name alone can
    // be the reason for the refusal.
    EXPECT_EQ(Post("/page/guilds", {{"name", "red 100%"}, {"open", 1}}, joiner).body["message"], "GuildNameTaken");
    // The name is free here, so the refusal can only come from Olga's membership.
    EXPECT_EQ(Post("/page/guilds", {{"name", "Second"}}, owner).body["message"], "AlreadyInGuild");

    PageAnswer joined = Post("/page/guilds/join", {{"guild_id", openId}}, joiner);
    // An open guild takes the player in at once as state 2. A closed one answers 3 below, a
    // request that waits for approval, and state 0 marks the owner.
    EXPECT_EQ(joined.body["state"], 2);
    // A member may not remove anyone; the owner may kick a member.
    EXPECT_EQ(Post("/page/guilds/reject", {{"member_id", IdOf(owner)}}, joiner).status, 403);

    // Ask founds a guild and leaves it as its only member, which also frees the player to ask for
    // a place in Green.
    EXPECT_EQ(Post("/page/guilds", {{"name", "Blue"}, {"open", 0}}, asker).status, 200);
    EXPECT_EQ(Post("/page/guilds/leave", json::object(), asker).status, 200);  // the last one out ends it
    EXPECT_TRUE(Get("/page/guilds/search?q=blue", owner).body["guilds"].empty());
    const std::string gil = Guest("g4", "Gil");
    PageAnswer privateGuild = Post("/page/guilds", {{"name", "Green"}, {"open", 0}}, gil);
    const std::string greenId = privateGuild.body["guild_id"];
    EXPECT_EQ(Post("/page/guilds/join", {{"guild_id", greenId}}, asker).body["state"], 3);
    PageAnswer pending = Get("/page/guilds/mine?full=1", gil);
    // The full list holds Gil and the waiting request, so its size is not the number of accepted
    // members.
    ASSERT_EQ(pending.body["members"].size(), 2u);
    EXPECT_EQ(Get("/page/guilds/mine", asker).body["code"], 11);  // a request is no membership
    EXPECT_EQ(Post("/page/guilds/approve", {{"member_id", IdOf(asker)}}, gil).status, 200);
    EXPECT_EQ(Get("/page/guilds/mine", asker).body["general_data"]["display_name"], "Green");
    // wait=0 answers at once and notices_after=0 reads from the beginning, so exactly one notice
    // means that the request itself left none for Ask.
    PageAnswer poll = Get("/page/chat/poll?after=0&notices_after=0&wait=0", asker);
    ASSERT_EQ(poll.body["notices"].size(), 1u);
    EXPECT_EQ(poll.body["notices"][0]["kind"], "joined_guild");
    EXPECT_EQ(poll.body["notices"][0]["payload"]["guild_id"], greenId);

    // Experience raises the level; the search matches a literal % and any case.
    EXPECT_EQ(Post("/page/guilds/experience", {{"amount", 2500}}, joiner).body, json({{"exp", 2500}, {"level", 3}}));
    // "D 100%" is found inside "Red 100%" in another case. The text must be encoded because a
    // space and a % have their own meaning in a URL.
    PageAnswer found = Get("/page/guilds/search?q=" + httplib::detail::encode_query_param("D 100%"), joiner);
    ASSERT_EQ(found.body["guilds"].size(), 1u);
    EXPECT_EQ(found.body["guilds"][0]["players_count"], 2);
    EXPECT_TRUE(Get("/page/guilds/search?q=" + httplib::detail::encode_query_param("' OR 1=1 --"), joiner).body["guilds"].empty());
    // In an SQL LIKE pattern an unescaped underscore stands for any one character and would match
    // both Red 100% and Green. Taken literally it matches neither.
    EXPECT_EQ(Get("/page/guilds/search?q=" + httplib::detail::encode_query_param("_"), joiner).body["guilds"].size(), 0u);

    // The owner leaves: the guild passes to the member who is left.
    EXPECT_EQ(Post("/page/guilds/leave", json::object(), owner).status, 200);
    PageAnswer mine = Get("/page/guilds/mine?full=1", joiner);
    ASSERT_EQ(mine.body["members"].size(), 1u);
    EXPECT_EQ(mine.body["members"][0]["state"], 0);
    // The 2500 was added by Jon, so it stays as his share after the owner has gone.
    EXPECT_EQ(mine.body["members"][0]["totalExperience"], 2500);
    EXPECT_EQ(Post("/page/guilds/delete", json::object(), joiner).status, 200);
    EXPECT_EQ(Get("/page/guilds/mine", joiner).body["code"], 11);
}

// The page resends an addition it got no answer to with the same key: each
// key counts once for its player, and a request without a key counts always.
TEST_P(SocialTest, GuildExperienceCountsEachAdditionKeyOnce) {
    // Both players are in one guild, so their additions meet in one total while their keys can be
    // told apart.
    const std::string owner = Guest("x1", "Xena"), mate = Guest("x2", "Yul");
    const std::string guildId = Post("/page/guilds", {{"name", "Keys"}, {"open", 1}}, owner).body["guild_id"];
    ASSERT_EQ(Post("/page/guilds/join", {{"guild_id", guildId}}, mate).status, 200);
    struct Step {
        bool byOwner;
        json body;
        int64_t expAfter;
    };
    // expAfter is the guild's running total, so the order of the steps matters: 10, then 5 more
    // makes 15, 7 makes 22, and three additions of 3 make 31. A repeat leaves the total where it
    // was.
    const Step steps[] = {
        {true, {{"amount", 10}, {"add_key", "k1"}}, 10},
        {true, {{"amount", 10}, {"add_key", "k1"}}, 10},  // a resend
        {true, {{"amount", 10}, {"add_key", "k1"}}, 10},
        {true, {{"amount", 5}, {"add_key", "k2"}}, 15},
        {false, {{"amount", 7}, {"add_key", "k1"}}, 22},  // another player's key of the same text
        {false, {{"amount", 7}, {"add_key", "k1"}}, 22},
        {true, {{"amount", 3}}, 25},  // no key: applied every time
        {true, {{"amount", 3}}, 28},
        {true, {{"amount", 3}, {"add_key", ""}}, 31},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        PageAnswer r = Post("/page/guilds/experience", step.body, step.byOwner ? owner : mate);
        ASSERT_EQ(r.status, 200) << i;
        EXPECT_EQ(r.body["exp"], step.expAfter) << "step " << i << ": " << step.body.dump();
    }
    PageAnswer full = Get("/page/guilds/mine?full=1", owner);
    ASSERT_EQ(full.body["members"].size(), 2u);
    // Xena's share is 10 + 5 + 3 + 3 + 3 = 24 and Yul's is 7, together the guild's 31.
    int64_t shares = 0;
    for (const json& m : full.body["members"]) shares += m["totalExperience"].get<int64_t>();
    EXPECT_EQ(shares, 31);  // each member's share counted its keys once too
    // A refused addition does not use up its key.
    EXPECT_EQ(Post("/page/guilds/experience", {{"amount", -1}, {"add_key", "k3"}}, owner).status, 400);
    // 31 + 4 = 35: the key k3 still counts after its refused use.
    EXPECT_EQ(Post("/page/guilds/experience", {{"amount", 4}, {"add_key", "k3"}}, owner).body["exp"], 35);
    EXPECT_EQ(Post("/page/guilds/experience", {{"amount", 1}, {"add_key", std::string(101, 'k')}}, owner).status, 400);
}

// Follows one friendship from both sides. In the list, state 1 is a request the player sent, 2 one
// the player received and 0 a friendship.
TEST_P(SocialTest, FriendRequestsBecomeFriendships) {
    const std::string a = Guest("f1", "Ava"), b = Guest("f2", "Bo");
    const std::string aId = IdOf(a), bId = IdOf(b);
    EXPECT_EQ(Post("/page/friends/add", {{"friend_id", bId}}, a).body["result"], "requested");
    EXPECT_EQ(Get("/page/friends?state=1", a).body[0]["quorvel_id"], bId);
    EXPECT_EQ(Get("/page/friends?state=2", b).body[0]["display_name"], "Ava");
    PageAnswer notice = Get("/page/chat/poll?after=0&notices_after=0&wait=0", b);
    ASSERT_EQ(notice.body["notices"].size(), 1u);
    EXPECT_EQ(notice.body["notices"][0]["kind"], "new_friend_request");
    EXPECT_EQ(notice.body["notices"][0]["payload"]["friend_id"], aId);

    // Adding someone whose request is waiting accepts that request instead of opening a second one
    // the other way.
    EXPECT_EQ(Post("/page/friends/add", {{"friend_id", aId}}, b).body["result"], "accepted");
    EXPECT_EQ(Get("/page/friends?state=0", a).body.size(), 1u);
    EXPECT_EQ(Get("/page/friends?state=0", b).body.size(), 1u);
    // The first notice Ava ever gets is the acceptance, since her own request notified only Bo.
    EXPECT_EQ(Get("/page/chat/poll?after=0&notices_after=0&wait=0", a).body["notices"][0]["kind"], "friend_accepted");
    // Friends share their leaderboard circle.
    Post("/page/leaderboards/report", {{"leaderboard_id", "highscores"}, {"score", "50"}}, b);
    // Ava has reported no score, so Bo's 50 puts him first in her circle.
    EXPECT_EQ(Get("/page/leaderboards/highscores", a).body["friends"][0]["display_name"], "Bo");

    // A player's own id is a bad request, while an id that belongs to nobody is not found.
    EXPECT_EQ(Post("/page/friends/add", {{"friend_id", aId}}, a).status, 400);
    EXPECT_EQ(Post("/page/friends/add", {{"friend_id", "999999"}}, a).status, 404);
    // Ava's removal ends the friendship for both, as Bo's empty list shows.
    EXPECT_EQ(Post("/page/friends/remove", {{"friend_id", bId}}, a).status, 200);
    EXPECT_TRUE(Get("/page/friends?state=0", b).body.empty());
}

TEST_P(SocialTest, ChatDeliversToThoseWhoMayRead) {
    const std::string a = Guest("c1", "Amy"), b = Guest("c2", "Bill"), c = Guest("c3", "Cleo");
    const std::string bId = IdOf(b);
    EXPECT_EQ(Post("/page/chat/send", {{"channel_id", "general"}, {"message", ""}}, a).body["code"], 3);
    EXPECT_EQ(Post("/page/chat/send", {{"channel_id", ""}, {"message", "x"}}, a).body["code"], 4);

    // A waiting poll answers as soon as a message arrives.
    const int64_t start = Get("/page/chat/poll?wait=0&channels=general", b).body["cursor"]["after"];
    // The poll gets its own client and thread, so it can block while the shared client sends. The
    // cursor was read before the send, so the message is found even if it is stored before the
    // poll reaches the service.
    auto waiting = std::async(std::launch::async, [&] {
        httplib::Client own("127.0.0.1", service->Port());
        own.set_read_timeout(60);
        auto r = own.Get(("/page/chat/poll?wait=1&notices_after=0&channels=general&after=" + std::to_string(start)).c_str(),
                         {{"Authorization", "Bearer " + b}});
        return r ? json::parse(r->body, nullptr, false) : json();
    });
    PageAnswer sent = Post("/page/chat/send", {{"channel_id", "general"}, {"message", "<b>hi</b> all"}}, a);
    ASSERT_EQ(sent.status, 200);
    // The placement tells the kind of channel: 1 for the game's public ones, 2 for direct
    // messages, 5 for private channels.
    EXPECT_EQ(sent.body["placement"], 1);
    json woke = waiting.get();
    ASSERT_EQ(woke["messages"].size(), 1u);
    EXPECT_EQ(woke["messages"][0]["message"], "<b>hi</b> all");
    EXPECT_EQ(woke["messages"][0]["sender_name"], "Amy");

    // Direct messages reach the two players and nobody else.
    PageAnswer dm = Post("/page/chat/send", {{"channel_id", "dm:" + bId}, {"message", "psst"}}, a);
    ASSERT_EQ(dm.status, 200);
    EXPECT_EQ(dm.body["placement"], 2);
    // Polling after the public message's id leaves that message out, so a single result must be
    // the direct one. It arrives although only general was asked for.
    const std::string after = std::to_string(sent.body["id"].get<int64_t>());
    PageAnswer forB = Get("/page/chat/poll?wait=0&notices_after=0&channels=general&after=" + after, b);
    ASSERT_EQ(forB.body["messages"].size(), 1u);
    // A direct channel is named after the other player as the reader sees it: Amy wrote to Bill's
    // id, and Bill reads it under Amy's id and name.
    EXPECT_EQ(forB.body["messages"][0]["channel_id"], "dm:" + IdOf(a));
    EXPECT_EQ(forB.body["messages"][0]["channel_name"], "Amy");
    EXPECT_TRUE(Get("/page/chat/poll?wait=0&notices_after=0&channels=general&after=" + after, c).body["messages"].empty());

    // Private channels: members read and write, others do not.
    EXPECT_EQ(Post("/page/chat/private/join", {{"channel_id", "squad"}, {"display_name", "Squad"}}, a).status, 200);
    // general is one of the game's configured channels, so it cannot be joined as a private one.
    EXPECT_EQ(Post("/page/chat/private/join", {{"channel_id", "general"}, {"display_name", "x"}}, a).body["code"], 16);
    EXPECT_EQ(Post("/page/chat/send", {{"channel_id", "squad"}, {"message", "plan"}}, a).body["placement"], 5);
    // An outsider gets code 4 for both reading and writing, the same code as for an empty channel
    // id.
    EXPECT_EQ(Get("/page/chat/history?channel=squad", c).body["code"], 4);
    EXPECT_EQ(Post("/page/chat/send", {{"channel_id", "squad"}, {"message", "me too"}}, c).body["code"], 4);
    EXPECT_EQ(Get("/page/chat/history?channel=squad", a).body[0]["channel_name"], "Squad");
    EXPECT_EQ(Get("/page/chat/private", a).body.size(), 1u);
    EXPECT_EQ(Post("/page/chat/private/leave-all", json::object(), a).status, 200);
    EXPECT_TRUE(Get("/page/chat/private", a).body.empty());
    // Amy is in no guild, so the guild channel answers with code 11, as /page/guilds/mine does for
    // such a player.
    EXPECT_EQ(Post("/page/chat/send", {{"channel_id", "guild"}, {"message", "x"}}, a).body["code"], 11);
}

}  // namespace
}  // namespace testsupport
