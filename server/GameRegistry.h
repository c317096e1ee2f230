// The games this service knows, read once from the games file: their keys,
// leaderboards, achievements, products, dictionaries and demo accounts.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

struct Leaderboard {
    std::string id;
    std::string name;
};

struct Achievement {
    std::string achId;
    std::string name;
    std::string description;
    std::string type;
    int64_t points = 0;
    int64_t scoresToComplete = 0;
};

struct Product {
    std::string baseId;
    std::string itemId;
    std::string name;
    std::string description;
    std::string icon;
    double price = 0;
};

// An account created at start-up so that demos can log in by name.
struct DemoAccount {
    std::string name;
    std::string password;
};

struct Game {
    std::string gameId;
    std::string name;  // what people call the game; ids are for machines
    std::string publicKey;
    std::vector<Leaderboard> leaderboards;
    std::vector<Achievement> achievements;
    std::vector<Product> products;
    std::filesystem::path dictionaries;  // absolute; empty when the game has none
    std::string portalSecret;            // empty: portal logins are refused
    std::vector<DemoAccount> accounts;
    nlohmann::json raw;  // the game's whole entry, for route groups with own settings
};

class GameRegistry {
public:
    // Reads the games file. Secrets ("portal_secret", account "password")
    // may be given as {"env": NAME, "default": TEXT}: the environment
    // variable wins when set. Relative dictionary folders are taken from
    // the folder of the file. Returns nothing and sets `error` on failure.
    static std::optional<GameRegistry> Load(const std::filesystem::path& file, std::string& error);
    // The same from JSON already in memory; `base` resolves relative folders.
    static std::optional<GameRegistry> FromJson(const nlohmann::json& doc,
                                                const std::filesystem::path& base,
                                                std::string& error);

    // The shapes of the ids and keys the service issues: a game or board
    // id is a 36-character UUID text, a public key 20 characters of Base64.
    static bool IsUuid(const std::string& text);
    static bool IsPublicKey(const std::string& text);

    // The game with this id, or null.
    const Game* Find(const std::string& gameId) const;
    // The game when both id and key match, or null.
    const Game* Check(const std::string& gameId, const std::string& publicKey) const;
    const std::map<std::string, Game>& Games() const { return m_games; }

private:
    std::map<std::string, Game> m_games;
};

}  // namespace devserver
