// Chat messages named by a key, on SQLite and PostgreSQL: the game sends a
// message again after a crash under the key of the first, and the service
// stores a player's key once, answering the stored message to a repeat
// without waking anyone; messages without a key are stored every time.
#include <future>
#include <set>

#include "SocialFixture.h"
#include "server/social/Chat.h"
#include "server/social/EventHub.h"
#include "server/social/Profiles.h"

namespace testsupport {
namespace {

using nlohmann::json;

json Said(const std::string& text, const std::string& key) {
    json body = {{"channel_id", "general"}, {"message", text}};
    if (!key.empty())
        body["message_key"] = key;
    return body;
}

TEST_P(SocialTest, AMessageSentAgainUnderItsKeyIsStoredOnce) {
    const std::string a = Guest("key-a", "Ada"), b = Guest("key-b", "Bea");
    struct Step {
        bool byA;
        std::string text, key;
        int sameAs;  // the step whose message this one answers, or -1 for a new one
    };
    const Step steps[] = {
        {true, "hi", "msg|d|1", -1},
        {true, "hi", "msg|d|1", 0},  // sent again after a crash
        {true, "hi", "msg|d|1", 0},
        // Another text under a used key is no repeat (the install's ids
        // started again): stored, not swallowed.
        {true, "hi again", "msg|d|1", -1},
        {false, "hi", "msg|d|1", -1},  // another player's key of the same text
        {true, "hi", "msg|d|2", -1},
        {true, "hi", "", -1},  // no key (the page's own, an older game's): every time
        {true, "hi", "", -1},
    };
    std::vector<int64_t> ids;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        PageAnswer r = Post("/page/chat/send", Said(step.text, step.key), step.byA ? a : b);
        ASSERT_EQ(r.status, 200) << i << ": " << r.body.dump();
        ids.push_back(r.body["id"].get<int64_t>());
        if (step.sameAs >= 0) {
            EXPECT_EQ(ids.back(), ids[step.sameAs]) << "step " << i;
            EXPECT_EQ(r.body["message"], steps[step.sameAs].text) << "step " << i;
        } else {
            EXPECT_EQ(std::count(ids.begin(), ids.end(), ids.back()), 1) << "step " << i;
        }
    }
    PageAnswer history = Get("/page/chat/history?channel=general", b);
    ASSERT_EQ(history.status, 200);
    std::vector<int64_t> shown;
    for (const json& m : history.body)
        shown.push_back(m["id"].get<int64_t>());
    EXPECT_EQ(shown, (std::vector<int64_t>{ids[0], ids[3], ids[4], ids[5], ids[6], ids[7]}));
    EXPECT_EQ(history.body[1]["message"], "hi again");

    // A key too long for a name is refused and stores nothing.
    const std::string longest(devserver::social::Chat::MAX_MESSAGE_KEY_BYTES, 'k');
    EXPECT_EQ(Post("/page/chat/send", Said("long", longest + "k"), a).status, 400);
    EXPECT_EQ(Post("/page/chat/send", Said("long", longest), a).status, 200);
    EXPECT_EQ(Get("/page/chat/history?channel=general", b).body.size(), shown.size() + 1);
}

TEST_P(SocialTest, AMessageSentAtOnceFromSeveralPlacesUnderOneKeyIsStoredOnce) {
    // The same saved line handed to the page twice, and the page's two posts
    // meeting in the service: every answer names the one message stored.
    const std::string a = Guest("key-c", "Cy");
    std::vector<std::future<PageAnswer>> sends;
    for (int i = 0; i < 6; ++i)
        sends.push_back(std::async(std::launch::async, [&] {
            httplib::Client own("127.0.0.1", service->Port());
            own.set_read_timeout(30);
            auto r = own.Post("/page/chat/send", {{"Authorization", "Bearer " + a}},
                              Said("together", "msg|d|9").dump(), "application/json");
            return r ? PageAnswer{r->status, json::parse(r->body, nullptr, false)} : PageAnswer{};
        }));
    std::set<int64_t> ids;
    for (auto& s : sends) {
        ASSERT_EQ(s.wait_for(std::chrono::seconds(60)), std::future_status::ready)
            << "a send never answered";
        PageAnswer r = s.get();
        ASSERT_EQ(r.status, 200) << r.body.dump();
        ids.insert(r.body["id"].get<int64_t>());
    }
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(Get("/page/chat/history?channel=general", a).body.size(), 1u);
}

TEST_P(SocialTest, ARepeatWakesNoPollAndTheKeyOutlivesARestart) {
    const std::string a = Guest("key-e", "Eve");
    const auto player = devserver::social::Profiles::PlayerIdOf(IdOf(a));
    ASSERT_TRUE(player);
    {
        // A hub of its own: only this store's sends wake its listener.
        devserver::social::EventHub hub;
        devserver::social::Chat chat(service->Context().db, hub, service->Context().limits);
        const auto listener = hub.Listen({devserver::social::ChannelTopic(SOCIAL_GAME, "general")});
        auto announced = [&] { return hub.Wait(*listener, std::chrono::milliseconds(0), nullptr).messageId; };
        const json first = chat.Send(SOCIAL_GAME, *player, "general", "one", "msg|d|1");
        EXPECT_EQ(announced(), first["id"].get<int64_t>());
        const json again = chat.Send(SOCIAL_GAME, *player, "general", "one", "msg|d|1");
        EXPECT_EQ(announced(), 0);  // nothing new: nobody woken
        EXPECT_EQ(again, first);
        const json second = chat.Send(SOCIAL_GAME, *player, "general", "two", "msg|d|2");
        EXPECT_EQ(announced(), second["id"].get<int64_t>());
    }
    RestartService();
    ASSERT_TRUE(failure.empty()) << failure;
    for (const auto& [text, key] : {std::pair{"one", "msg|d|1"}, std::pair{"two", "msg|d|2"}})
        EXPECT_EQ(Post("/page/chat/send", Said(text, key), a).status, 200) << key;
    PageAnswer history = Get("/page/chat/history?channel=general", a);
    ASSERT_EQ(history.body.size(), 2u);
    EXPECT_EQ(history.body[0]["message"], "one");
    EXPECT_EQ(history.body[1]["message"], "two");
}

TEST_P(SocialTest, AGuildMessageSentAgainAfterLeavingTheGuildIsAnsweredAsStored) {
    // The line was said in the guild before the kill; the player left it
    // before the game sent the line again. It was said: the repeat is
    // answered with it, not refused, and nothing new is stored.
    const std::string a = Guest("key-g", "Gus");
    ASSERT_EQ(Post("/page/guilds", {{"name", "Said"}, {"open", 1}}, a).status, 200);
    const json line = {{"channel_id", "guild"}, {"message", "gg"}, {"message_key", "msg|d|3"}};
    PageAnswer first = Post("/page/chat/send", line, a);
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["placement"], 3);
    ASSERT_EQ(Post("/page/guilds/leave", json::object(), a).status, 200);
    PageAnswer again = Post("/page/chat/send", line, a);
    EXPECT_EQ(again.status, 200) << again.body.dump();
    EXPECT_EQ(again.body["id"], first.body["id"]);
    // A new line to the guild it left is refused as before.
    json other = line;
    other["message_key"] = "msg|d|4";
    EXPECT_EQ(Post("/page/chat/send", other, a).body["code"], 11);
}

}  // namespace
}  // namespace testsupport
