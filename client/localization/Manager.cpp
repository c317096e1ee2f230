// The localization table and its listeners, process-wide, filled with the
// built-in texts at first use.
#include "quorvel/client/localization/Manager.h"

#include <algorithm>

namespace quorvel::localization {

// Answers text lookups from one shared table and calls the listeners when that table is switched.
// The state is built on first use and its table filled from this list. A later table replaces the
// whole one and is not merged with it, so built-in keys missing there come back as the key. A
// switch installs the table before it tells anyone, so a listener that calls Get already reads the
// new texts.
const std::array<std::pair<const char*, const char*>, 28> Manager::BUILT_IN{{
    {"INVENTORY", "Inventory"},
    {"RAFT", "Raft"},
    {"USE", "Use"},
    {"CRAFT", "Craft"},
    {"CLOSE", "Close"},
    {"PLACE_CONSTRUCTION", "Place construction on the floor"},
    {"BUILD", "Build"},
    {"WORKSTATION", "Workstation"},
    {"ITEM", "Item"},
    {"POCKETS", "Pockets"},
    {"BACKPACK", "Backpack"},
    {"CHOOSE_YOUR_DESTINY", "Choose your destiny"},
    {"RESURRECTION", "Resurrection"},
    {"YOU_SAVE", "You save"},
    {"YOU_LOSE", "You lose"},
    {"ALL_INVENTORY_RESOURCES", "Все ресурсы\nинвентаря"},
    {"ALL_STORAGE_RESOURCES", "Все ресурсы\nв хранилищах"},
    {"PART_OF_INVENTORY_RESOURCES", "Часть ресурсов\nв инвентаре"},
    {"PCS", "шт."},
    {"YOU_SURVIVED", "YOU survived<color=#ff0000>"},
    {"DAYS", "days"},
    {"RECIPES", "Recipes"},
    {"WORKBENCH", "Workbench"},
    {"CRAFTING_IN_PROGRESS", "Crafting in progress"},
    {"SPEED_UP", "Speed up"},
    {"CLAIM", "CLAIM"},
    {"FREE", "Free"},
    {"WATCH_AD", "Watch Ad"},
}};

struct Manager::State {
    // Shared with whoever passed it in, so edits made through their pointer show in the next
    // lookup. May be null after SetDictionary.
    std::shared_ptr<Dictionary> temporary;
    std::vector<std::pair<Subscription, std::function<void()>>> onLocalizationChanged;
    Subscription lastSubscription = 0;
};

Manager::State& Manager::S() {
    // Never released: labels of objects torn down at process exit still
    // unsubscribe after every static has gone.
    static State* s = [] {
        auto* st = new State;
        st->temporary = std::make_shared<Dictionary>();
        // emplace keeps the first text if a key is listed twice.
        for (const auto& [key, text] : BUILT_IN) st->temporary->emplace(key, text);
        return st;
    }();
    return *s;
}

std::string Manager::Get(std::string_view key) {
    const auto& table = S().temporary;
    // With a null table every key is returned as its own text.
    if (table) {
        if (auto it = table->find(std::string(key)); it != table->end()) return it->second;
    }
    return std::string(key);
}

Manager::Subscription Manager::SubscribeOnLocalizationChanged(std::function<void()> callback) {
    // Incremented before use, so the first id is 1 and 0 stays free to mean no subscription.
    const Subscription id = ++S().lastSubscription;
    S().onLocalizationChanged.emplace_back(id, std::move(callback));
    return id;
}

void Manager::UnsubscribeOnLocalizationChanged(Subscription subscription) {
    std::erase_if(S().onLocalizationChanged, [subscription](const auto& e) { return e.first == subscription; });
}

void Manager::SetDictionary(std::shared_ptr<Dictionary> dict) { S().temporary = std::move(dict); }

void Manager::ChangeDictionary(std::shared_ptr<Dictionary> dict) {
    SetDictionary(std::move(dict));
    OnLocalizationChanged();
}

void Manager::OnLocalizationChanged() {
    // A snapshot: a listener may subscribe or unsubscribe while it is told.
    // One that has left the list meanwhile is not called any more.
    const auto listeners = S().onLocalizationChanged;
    // A reference, unlike the copy above, so each check sees removals made by earlier callbacks.
    // Listeners added during the loop are not in the copy and wait for the next change. The copy
    // also keeps a callback alive while it unsubscribes itself.
    const auto& live = S().onLocalizationChanged;
    for (const auto& [id, callback] : listeners) {
        const bool subscribed =
            std::any_of(live.begin(), live.end(), [id = id](const auto& e) { return e.first == id; });
        // Calling an empty std::function would throw, so an empty callback is skipped.
        if (subscribed && callback) callback();
    }
}

}  // namespace quorvel::localization
