// The client's table of user-interface texts by key, with a fallback to the
// key itself, and the listeners told when the texts change.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvel::localization {

/// The table of user-interface texts. Everything runs on the main thread;
/// listeners are called inside ChangeDictionary, in the order subscribed.
class Manager {
public:
    using Dictionary = std::unordered_map<std::string, std::string>;

    /// The built-in texts, in their order.
    static const std::array<std::pair<const char*, const char*>, 28> BUILT_IN;

    /// The text for `key`; the key itself when the table has none.
    static std::string Get(std::string_view key);
    /// What a subscription is known by; 0 is no subscription.
    using Subscription = uint64_t;
    /// `callback` is told of every change until its subscription ends.
    static Subscription SubscribeOnLocalizationChanged(std::function<void()> callback);
    /// Ends a subscription; an unknown or ended one is ignored.
    static void UnsubscribeOnLocalizationChanged(Subscription subscription);
    /// Makes `dict` the current table (adopted, not copied). Listeners are not told.
    static void SetDictionary(std::shared_ptr<Dictionary> dict);
    /// Switches the texts at run time: SetDictionary, then every listener is told.
    static void ChangeDictionary(std::shared_ptr<Dictionary> dict);

private:
    struct State;
    static State& S();
    static void OnLocalizationChanged();
};

}  // namespace quorvel::localization
