// A message wakes only the polls it is for: a direct message its two
// players', a channel message its listeners', a notice its player's; and
// the polls it wakes read it from the service's tail of messages.
#include <chrono>

#include "SocialFixture.h"
#include "server/social/Chat.h"
#include "server/social/EventHub.h"
#include "server/social/Profiles.h"

namespace testsupport {
namespace {

using devserver::social::Chat;
using devserver::social::EventHub;
using nlohmann::json;

TEST_P(SocialTest, AMessageWakesOnlyThePollsItIsFor) {
    const std::string a = Guest("wake-a", "Ann"), b = Guest("wake-b", "Bob"), c = Guest("wake-c", "Cat");
    const int64_t ida = *devserver::social::Profiles::PlayerIdOf(IdOf(a));
    const int64_t idb = *devserver::social::Profiles::PlayerIdOf(IdOf(b));
    const int64_t idc = *devserver::social::Profiles::PlayerIdOf(IdOf(c));
    // A hub of its own: only this store's sends wake its listeners.
    EventHub hub;
    Chat chat(service->Context().db, hub, service->Context().limits);
    auto audience = [&](int64_t player, std::vector<std::string> watched) {
        return chat.AudienceOf(SOCIAL_GAME, player, watched);
    };
    const Chat::Audience ofA = audience(ida, {"general"}), ofB = audience(idb, {}), ofC = audience(idc, {});
    const auto la = hub.Listen(ofA.Topics(SOCIAL_GAME));
    const auto lb = hub.Listen(ofB.Topics(SOCIAL_GAME));
    const auto lc = hub.Listen(ofC.Topics(SOCIAL_GAME));
    auto woken = [&](EventHub::Listener& l) { return hub.Take(l); };

    struct Case {
        const char* name;
        int64_t from;
        std::string channel;
        bool a, b, c;  // whose polls it wakes
    };
    const Case cases[] = {
        {"direct message to Bob", ida, "dm:" + IdOf(b), true, true, false},
        {"to general, which only Ann listens to", idc, "general", true, false, false},
        {"direct message to Cat", idb, "dm:" + IdOf(c), false, true, true},
    };
    int64_t cursor = chat.Latest(SOCIAL_GAME);
    for (const Case& k : cases) {
        const json sent = chat.Send(SOCIAL_GAME, k.from, k.channel, k.name);
        const int64_t id = sent["id"].get<int64_t>();
        const auto wa = woken(*la), wb = woken(*lb), wc = woken(*lc);
        EXPECT_EQ(wa.any, k.a) << k.name;
        EXPECT_EQ(wb.any, k.b) << k.name;
        EXPECT_EQ(wc.any, k.c) << k.name;
        for (const auto& [w, who] : {std::pair{wa, &ofA}, std::pair{wb, &ofB}, std::pair{wc, &ofC}}) {
            if (!w.any) continue;
            EXPECT_EQ(w.messageId, id) << k.name;
            // What the woken poll answers, from the tail, is what the database holds for it.
            int64_t fromTail = 0, fromDb = 0;
            const auto held = chat.AfterFromTail(SOCIAL_GAME, *who, cursor, w.messageId, fromTail);
            ASSERT_TRUE(held) << k.name;
            EXPECT_EQ(*held, chat.After(SOCIAL_GAME, *who, cursor, fromDb)) << k.name;
            EXPECT_EQ(fromTail, fromDb) << k.name;
            ASSERT_EQ(held->size(), 1u) << k.name;
            EXPECT_EQ((*held)[0]["message"], k.name);
        }
        cursor = id;
    }
}

}  // namespace
}  // namespace testsupport
