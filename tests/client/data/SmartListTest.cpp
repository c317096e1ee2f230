// Change propagation of BaseData and SmartList: the notification order of
// every operation, element subscriptions, shared inner lists and the JSON form.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvel/client/data/BaseData.h"
#include "quorvel/client/data/SmartList.h"

using namespace quorvel;

namespace {

// A saved model as a game would write one: mutators call SetDirty.
class Hero : public BaseData {
public:
    int level = 0;
    std::string name;
    int afterRead = 0;

    void SetLevel(int l) {
        level = l;
        SetDirty();
    }
    void OnDeserializedMethod() override { ++afterRead; }

    template <typename J>
    friend void to_json(J& j, const Hero& h) {
        j = J{{"level", h.level}, {"name", h.name}};
    }
    template <typename J>
    friend void from_json(const J& j, Hero& h) {
        j.at("level").get_to(h.level);
        j.at("name").get_to(h.name);
    }
};

// Counts notifications and records the list's size at each one, which shows
// whether the notification came before or after the change.
struct Probe {
    std::vector<int> sizes;
    template <typename L>
    void Watch(L& list) {
        list.SubscribeForChanges([this, &list] { sizes.push_back(list.Count()); });
    }
};

TEST(SmartListTest, InsertionsNotifyAfterAndRemovalsBeforeTheChange) {
    SmartList<int> list;
    Probe p;
    p.Watch(list);

    list.Add(1);
    list.Add(2);
    list.Add(3);
    EXPECT_EQ(p.sizes, (std::vector<int>{1, 2, 3}));

    p.sizes.clear();
    list.Set(0, 9);
    EXPECT_EQ(list[0], 9);
    EXPECT_TRUE(list.Remove(9));
    EXPECT_FALSE(list.Remove(42));  // nothing removed, still told
    list.RemoveAt(0);
    EXPECT_EQ(p.sizes, (std::vector<int>{3, 3, 2, 2}));

    list.Add(4);
    list.Add(5);
    p.sizes.clear();
    list.RemoveRange(0, 2);
    EXPECT_EQ(list.Count(), 1);
    list.Clear();
    list.Clear();  // an empty list is still told
    EXPECT_EQ(p.sizes, (std::vector<int>{3, 1, 0}));
}

TEST(SmartListTest, ReadsSearchAndIndexErrorsNotifyNobody) {
    SmartList<int> list{5, 6, 7, 6};
    int told = 0;
    list.SubscribeForChanges([&] { ++told; });
    EXPECT_EQ(list.Count(), 4);
    EXPECT_TRUE(list.Contains(7));
    EXPECT_FALSE(list.Contains(8));
    EXPECT_EQ(list.FindIndex([](int v) { return v == 6; }), 1);
    EXPECT_EQ(list.FindIndex(2, [](int v) { return v == 6; }), 3);
    EXPECT_EQ(list.FindIndex([](int v) { return v > 100; }), -1);
    std::vector<int> walked(list.begin(), list.end());
    EXPECT_EQ(walked, (std::vector<int>{5, 6, 7, 6}));
    EXPECT_THROW((void)list[4], std::out_of_range);
    EXPECT_THROW(list.Set(4, 1), std::out_of_range);
    EXPECT_EQ(told, 0);
    EXPECT_THROW(list.RemoveRange(3, 2), std::out_of_range);
    EXPECT_EQ(list.Count(), 4);
}

TEST(SmartListTest, ElementChangesTravelUpAndRemovedElementsStaySubscribed) {
    auto hero = std::make_shared<Hero>();
    SmartList<std::shared_ptr<Hero>> party;
    int told = 0;
    party.SubscribeForChanges([&] { ++told; });

    party.Add(hero);
    party.Add(hero);  // added twice: two notifications per change
    told = 0;
    hero->SetLevel(2);
    EXPECT_EQ(told, 2);

    party.Clear();
    told = 0;
    hero->SetLevel(3);
    EXPECT_EQ(told, 2) << "removed elements keep notifying the list that once held them";
}

TEST(SmartListTest, ElementsHeldByValueNotifyAndFollowTheListWhenItMoves) {
    SmartList<Hero> heroes;
    heroes.Add(Hero{});
    for (int i = 0; i < 20; ++i) heroes.Add(Hero{});  // the inner vector reallocates
    int told = 0;
    SmartList<Hero> moved = std::move(heroes);
    moved.SubscribeForChanges([&] { ++told; });
    moved.Element(0).SetLevel(5);
    EXPECT_EQ(told, 1);

    // Replacing an element keeps exactly one subscription in that slot.
    moved.Set(0, Hero{});
    told = 0;
    moved.Element(0).SetLevel(6);
    EXPECT_EQ(told, 1);

    // A copy is a new list: its own subscribers only.
    SmartList<Hero> copy = moved;
    int toldCopy = 0;
    copy.SubscribeForChanges([&] { ++toldCopy; });
    told = 0;
    copy.Element(1).SetLevel(1);
    EXPECT_EQ(toldCopy, 1);
    EXPECT_EQ(told, 0);
}

TEST(SmartListTest, AListBuiltOnAnExistingListSharesIt) {
    auto inner = std::make_shared<std::vector<std::shared_ptr<Hero>>>();
    auto a = std::make_shared<Hero>();
    inner->push_back(a);
    SmartList<std::shared_ptr<Hero>> list(inner);
    int told = 0;
    list.SubscribeForChanges([&] { ++told; });

    inner->push_back(std::make_shared<Hero>());  // straight to the shared list
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(told, 0);
    a->SetLevel(1);  // elements present at construction are subscribed
    EXPECT_EQ(told, 1);

    SmartList<int> fromNothing(nullptr);
    EXPECT_EQ(fromNothing.Count(), 0);
}

TEST(SmartListTest, SubscribersRunInOrderAndASubscriptionMadeTwiceRunsTwice) {
    Hero hero;
    std::vector<int> order;
    auto first = [&] { order.push_back(1); };
    hero.SubscribeForChanges(first);
    hero.SubscribeForChanges([&] { order.push_back(2); });
    hero.SubscribeForChanges(first);
    hero.SetLevel(1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));
    Hero quiet;
    quiet.SetLevel(1);  // no subscribers: nothing happens
}

TEST(SmartListTest, JsonFormIsAPlainArray) {
    SmartList<int> empty;
    EXPECT_EQ(nlohmann::json(empty).dump(), "[]");

    struct Case {
        const char* text;
        int count;
    };
    for (const Case& c : {Case{"null", 0}, Case{"[]", 0}, Case{"[1,2,3]", 3}}) {
        auto list = nlohmann::json::parse(c.text).get<SmartList<int>>();
        EXPECT_EQ(list.Count(), c.count) << c.text;
    }

    auto heroes = nlohmann::json::parse(R"([{"level":2,"name":"a"},{"level":3,"name":"b"}])").get<SmartList<Hero>>();
    ASSERT_EQ(heroes.Count(), 2);
    EXPECT_EQ(heroes[1].name, "b");
    EXPECT_EQ(heroes[0].afterRead, 1) << "the after-read hook runs for objects read from JSON";
    int told = 0;
    heroes.SubscribeForChanges([&] { ++told; });
    heroes.Element(1).SetLevel(4);
    EXPECT_EQ(told, 1) << "a list read from JSON subscribes to its elements";
    EXPECT_EQ(nlohmann::ordered_json(heroes).dump(), R"([{"level":2,"name":"a"},{"level":4,"name":"b"}])");

    // The converter refuses anything that is not a list of its type.
    nlohmann::json out;
    EXPECT_THROW(SmartListConverter<int>::WriteJson(out, Hero{}), std::bad_cast);
    EXPECT_TRUE(SmartListConverter<int>::CanConvert(typeid(Hero)));
}

TEST(SmartListTest, InstantiatePassesThroughTheAfterReadHook) {
    auto hero = BaseData::Instantiate<Hero>();
    EXPECT_EQ(hero->afterRead, 1);
}

// A parent whose list member is read from JSON keeps its subscription to
// that member: reading replaces the contents, not who listens.
struct Bag : BaseData {
    SmartList<std::string> items;
    NLOHMANN_DEFINE_TYPE_INTRUSIVE(Bag, items)
};

TEST(SmartListTest, ReadingIntoAnExistingListKeepsItsSubscribers) {
    Bag bag;
    int told = 0;
    bag.items.SubscribeForChanges([&] { ++told; });
    nlohmann::json::parse(R"({"items":["a","b"]})").get_to(bag);
    EXPECT_EQ(bag.items.Count(), 2);
    bag.items.Add("c");
    EXPECT_EQ(told, 1);
}

}  // namespace
