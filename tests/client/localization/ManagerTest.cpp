// The localization table: the built-in texts, lookups with the key as
// fallback, table replacement, listeners known by their subscription,
// and the asymmetric JSON form of LocalizedString.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "quorvel/client/localization/LocalizedString.h"
#include "quorvel/client/localization/Manager.h"

using namespace quorvel::localization;

namespace {

// Exercises a process-wide text table through static calls and compares what each call leaves
// behind. Manager::Get reads the table in place at that moment; SetDictionary swaps it silently,
// while ChangeDictionary swaps it and then calls the subscribers. LocalizedString keeps a key and
// resolves it on demand, so its value and its JSON output follow the current table.
TEST(ManagerTest, BuiltInTableAndLookups) {
    ASSERT_EQ(Manager::BUILT_IN.size(), 28u);
    EXPECT_STREQ(Manager::BUILT_IN.front().first, "INVENTORY");
    EXPECT_STREQ(Manager::BUILT_IN.back().first, "WATCH_AD");
    for (const auto& [key, text] : Manager::BUILT_IN) EXPECT_EQ(Manager::Get(key), text) << key;
    // The key and its finished text both give "Raft", so passing an already translated string
    // through Get a second time does no harm.
    EXPECT_EQ(Manager::Get("RAFT"), "Raft");
    EXPECT_EQ(Manager::Get("Raft"), "Raft");
    EXPECT_EQ(Manager::Get(""), "");
    EXPECT_EQ(Manager::Get("PCS"), "шт.");
    EXPECT_EQ(Manager::Get("ALL_STORAGE_RESOURCES"), "Все ресурсы\nв хранилищах");
    EXPECT_EQ(Manager::Get("YOU_SURVIVED"), "YOU survived<color=#ff0000>");
    EXPECT_EQ(Manager::Get("CLAIM"), "CLAIM");
}

// Counts its calls, so that a missed, surplus or duplicate notification shows up as a wrong
// number.
struct Listener {
    int told = 0;
    void Changed() { ++told; }
};

TEST(ManagerTest, SetDictionaryReplacesTheTableWithoutTellingListeners) {
    Listener l;
    Manager::SubscribeOnLocalizationChanged([&l] { l.Changed(); });
    auto table = std::make_shared<Manager::Dictionary>(Manager::Dictionary{{"RAFT", "Floß"}});
    Manager::SetDictionary(table);
    // The new table has one entry and is not merged with BUILT_IN: a key it lacks falls back to
    // itself, not to the built-in text.
    EXPECT_EQ(Manager::Get("INVENTORY"), "INVENTORY");
    EXPECT_EQ(Manager::Get("RAFT"), "Floß");
    (*table)["USE"] = "Benutzen";  // adopted, not copied
    EXPECT_EQ(Manager::Get("USE"), "Benutzen");
    EXPECT_EQ(l.told, 0);
    // A null table is accepted and does not bring the built-in texts back, or this lookup would
    // give "Raft".
    Manager::SetDictionary(nullptr);
    EXPECT_EQ(Manager::Get("RAFT"), "RAFT");

    Manager::ChangeDictionary(std::make_shared<Manager::Dictionary>());
    EXPECT_EQ(l.told, 1);
}

TEST(ManagerTest, EachSubscriptionEndsByItsOwnHandle) {
    Listener a, b;
    const auto a1 = Manager::SubscribeOnLocalizationChanged([&a] { a.Changed(); });
    const auto a2 = Manager::SubscribeOnLocalizationChanged([&a] { a.Changed(); });
    const auto b1 = Manager::SubscribeOnLocalizationChanged([&b] { b.Changed(); });
    // Both subscriptions lead to the same listener, so the handle is what tells them apart.
    EXPECT_NE(a1, a2);
    Manager::UnsubscribeOnLocalizationChanged(a1);
    Manager::UnsubscribeOnLocalizationChanged(a1);  // ended already: ignored
    Manager::UnsubscribeOnLocalizationChanged(0);   // no subscription
    // A handle that was not given out must leave the live subscriptions a2 and b1 alone.
    Manager::UnsubscribeOnLocalizationChanged(b1 + 100);
    Manager::ChangeDictionary(std::make_shared<Manager::Dictionary>());
    EXPECT_EQ(a.told, 1) << "subscribed twice, one ended";
    EXPECT_EQ(b.told, 1);

    Manager::UnsubscribeOnLocalizationChanged(a2);
    Manager::UnsubscribeOnLocalizationChanged(b1);
    Manager::ChangeDictionary(std::make_shared<Manager::Dictionary>());
    EXPECT_EQ(a.told, 1);
    EXPECT_EQ(b.told, 1);
}

TEST(ManagerTest, AListenerRemovedDuringTheAnnouncementIsNotCalled) {
    Listener victim;
    Manager::Subscription victimSubscription = 0;
    // Captured by reference because the victim's handle is known only after the next statement.
    // Manager has to notice a removal made while it is announcing; walking a plain copy of the
    // list would still call the victim.
    Manager::SubscribeOnLocalizationChanged([&] { Manager::UnsubscribeOnLocalizationChanged(victimSubscription); });
    victimSubscription = Manager::SubscribeOnLocalizationChanged([&victim] { victim.Changed(); });
    Manager::ChangeDictionary(std::make_shared<Manager::Dictionary>());
    EXPECT_EQ(victim.told, 0);
}

TEST(LocalizedStringTest, ValueFollowsTheTableAndJsonIsAsymmetric) {
    LocalizedString pcs("PCS");
    EXPECT_EQ(pcs.Value(), "шт.");
    EXPECT_EQ(nlohmann::json(pcs).dump(), nlohmann::json("шт.").dump());

    auto read = nlohmann::json("PCS").get<LocalizedString>();
    EXPECT_EQ(read.Value(), "шт.");
    // A key that is in the table comes back as its text, now used as a key.
    auto roundTrip = nlohmann::json(LocalizedString("RAFT")).get<LocalizedString>();
    EXPECT_EQ(roundTrip.Key(), "Raft");
    // A key that is not in the table survives the round trip.
    EXPECT_EQ(nlohmann::json(LocalizedString("NO_SUCH")).get<LocalizedString>().Key(), "NO_SUCH");

    Manager::SetDictionary(std::make_shared<Manager::Dictionary>(Manager::Dictionary{{"PCS", "pcs."}}));
    // The same object gives the new text, since it did not store the old one.
    EXPECT_EQ(pcs.Value(), "pcs.");

    LocalizedString none;
    EXPECT_EQ(none.Value(), "");
    // No key is written as null rather than as an empty string, which lets it be read back as no
    // key.
    EXPECT_TRUE(nlohmann::json(none).is_null());
    EXPECT_FALSE(nlohmann::json(nullptr).get<LocalizedString>().Key().has_value());
}

}  // namespace
