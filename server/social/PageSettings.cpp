// Reading the "page" settings of a game, tolerant of missing members.
#include "server/social/PageSettings.h"

namespace devserver::social {

// Starts from the defaults and replaces a member only when its JSON type fits, so a number given
// as text leaves that default in place.
PageSettings PageSettings::Of(const Game& game) {
    PageSettings settings;
    auto page = game.raw.find("page");
    if (page == game.raw.end() || !page->is_object()) return settings;
    if (auto it = page->find("report_interval_ms"); it != page->end() && it->is_number_integer())
        settings.reportIntervalMs = std::max<int64_t>(0, it->get<int64_t>());
    // Clamped as 64 bits before the cast, so huge values can't wrap: 0 becomes 1 and 9999 becomes
    // 500.
    if (auto it = page->find("top_rows"); it != page->end() && it->is_number_integer())
        settings.topRows = static_cast<int>(std::clamp<int64_t>(it->get<int64_t>(), 1, 500));
    if (auto it = page->find("channels"); it != page->end() && it->is_array()) {
        // A given array replaces the default list, so [] leaves no channels at all.
        settings.channels.clear();
        for (const auto& c : *it)
            if (c.is_string() && !c.get_ref<const std::string&>().empty()) settings.channels.push_back(c);
    }
    if (auto it = page->find("avatars"); it != page->end() && it->is_array()) {
        for (const auto& a : *it) {
            if (!a.is_object()) continue;
            // A missing id becomes 0, which the range check below drops.
            const int id = a.value("id", 0);
            const std::string name = a.value("name", std::string());
            // Ids outside the range could shadow a default avatar's picture.
            if (id < FIRST_GAME_AVATAR || id > LAST_GAME_AVATAR || name.empty()) continue;
            settings.avatars.push_back({id, name});
        }
    }
    return settings;
}

// Knows only the game's own avatars; a default avatar's id gives false.
bool PageSettings::HasAvatar(int id) const {
    for (const GameAvatar& a : avatars)
        if (a.id == id) return true;
    return false;
}

}  // namespace devserver::social
