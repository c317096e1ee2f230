// Parsing and validation of the games file.
#include "server/GameRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace devserver {
namespace {

using nlohmann::json;

// A missing key, a value of another type and an entry that is not an object all give empty text,
// because find on a non-object returns end(). Callers therefore need to test for emptiness only.
std::string Str(const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Zero stands for both missing and not a number: the text "10" gives 0. A fraction read as an
// integer loses its decimals, so 2.7 becomes 2.
template <typename T>
T Num(const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_number() ? it->get<T>() : T{};
}

// A secret is a plain text or {"env": NAME, "default": TEXT}.
std::string Secret(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_object()) {
        const std::string env = Str(*it, "env");
        if (!env.empty()) {
            // A variable that is set but empty counts as unset, and the default is used.
            if (const char* value = std::getenv(env.c_str()); value && *value)
                return value;
        }
        return Str(*it, "default");
    }
    // Any other JSON type, such as a number, counts as no secret.
    return {};
}

}  // namespace

std::optional<GameRegistry> GameRegistry::Load(const std::filesystem::path& file,
                                               std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read games file " + file.string();
        return std::nullopt;
    }
    // The false turns parse exceptions off; bad text comes back as a discarded value, which is
    // tested next.
    json doc = json::parse(in, nullptr, false);
    if (doc.is_discarded()) {
        error = "games file " + file.string() + " is not valid JSON";
        return std::nullopt;
    }
    // Made absolute here so that dictionary folders do not depend on the working directory later
    // on.
    return FromJson(doc, std::filesystem::absolute(file).parent_path(), error);
}

std::optional<GameRegistry> GameRegistry::FromJson(const json& doc,
                                                   const std::filesystem::path& base,
                                                   std::string& error) {
    // The order matters: doc is const, and operator[] on a const object may not be used with a key
    // that is absent.
    if (!doc.is_object() || !doc.contains("games") || !doc["games"].is_array()) {
        error = "games file needs a \"games\" array";
        return std::nullopt;
    }
    GameRegistry registry;
    for (const json& g : doc["games"]) {
        if (!g.is_object()) {
            error = "every game must be an object";
            return std::nullopt;
        }
        Game game;
        game.gameId = Str(g, "game_id");
        game.publicKey = Str(g, "public_key");
        game.name = Str(g, "name");
        // The first bad game ends the whole load; no partly filled registry is returned.
        if (game.gameId.empty() || game.publicKey.empty()) {
            error = "every game needs a game_id and a public_key";
            return std::nullopt;
        }
        // A list that is left out reads as an empty array, so these three loops then add nothing.
        for (const json& l : g.value("leaderboards", json::array()))
            game.leaderboards.push_back({Str(l, "id"), Str(l, "name")});
        for (const json& a : g.value("achievements", json::array()))
            game.achievements.push_back({Str(a, "ach_id"), Str(a, "name"), Str(a, "description"),
                                         Str(a, "type"), Num<int64_t>(a, "points"),
                                         Num<int64_t>(a, "scores_to_complete")});
        for (const json& p : g.value("products", json::array()))
            game.products.push_back({Str(p, "base_id"), Str(p, "item_id"), Str(p, "name"),
                                     Str(p, "description"), Str(p, "icon"),
                                     Num<double>(p, "price")});
        const std::string folder = Str(g, "dictionaries");
        if (!folder.empty()) {
            std::filesystem::path path(folder);
            // With base /srv/conf, "../words" becomes /srv/words. The path is only tidied as text,
            // so the folder need not exist yet.
            game.dictionaries = path.is_absolute() ? path : (base / path).lexically_normal();
        }
        game.portalSecret = Secret(g, "portal_secret");
        for (const json& a : g.value("accounts", json::array())) {
            DemoAccount account{Str(a, "name"), Secret(a, "password")};
            // An account without a name or password is dropped without an error. One whose
            // password comes from an unset variable with no default is thus simply not created.
            if (!account.name.empty() && !account.password.empty())
                game.accounts.push_back(account);
        }
        game.raw = g;
        // emplace leaves the first entry in place and reports false for a repeated id, which fails
        // the load rather than letting one game hide another.
        if (!registry.m_games.emplace(game.gameId, game).second) {
            error = "game " + game.gameId + " is listed twice";
            return std::nullopt;
        }
    }
    return registry;
}

bool GameRegistry::IsUuid(const std::string& text) {
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // The dashes split the text into groups of 8, 4, 4, 4 and 12 hex digits. Upper and lower
        // case both pass, and the version digit is not examined.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

bool GameRegistry::IsPublicKey(const std::string& text) {
    // 15 random bytes: Base64 without padding.
    return text.size() == 20 && std::all_of(text.begin(), text.end(), [](char c) {
               // The cast keeps bytes above 127 from reaching isalnum as negative numbers, which
               // is undefined. Padding with '=' is refused.
               return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
           });
}

// The pointer leads into m_games, so it must not outlive the registry.
const Game* GameRegistry::Find(const std::string& gameId) const {
    auto it = m_games.find(gameId);
    return it == m_games.end() ? nullptr : &it->second;
}

// An unknown id and a wrong key give the same null, so a caller cannot tell them apart from the
// result.
const Game* GameRegistry::Check(const std::string& gameId, const std::string& publicKey) const {
    const Game* game = Find(gameId);
    return game && game->publicKey == publicKey ? game : nullptr;
}

}  // namespace devserver
