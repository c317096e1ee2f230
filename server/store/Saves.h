// Saved values per player, collection and key, each with a version that
// every accepted write raises by one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/db/Database.h"
#include "server/store/GroupWriter.h"

namespace devserver {

struct SavedValue {
    std::string key;
    int64_t version = 0;
    std::string value;
};

class Saves {
public:
    // The version that means "write whatever is stored".
    static constexpr int64_t ANY_VERSION = -1;

    explicit Saves(Database& db) : m_db(db), m_writes(db) {}

    // Stores `value` when `expectedVersion` is ANY_VERSION or equals the
    // stored version (0 for a slot never written). Returns the new
    // version, or nothing when the versions differ.
    std::optional<int64_t> Store(int64_t playerId, const std::string& collection,
                                 const std::string& key, const std::string& value,
                                 int64_t expectedVersion);
    // The value of one key, or of every key of the collection when `key` is
    // absent, ordered by key.
    std::vector<SavedValue> Load(int64_t playerId, const std::string& collection,
                                 const std::optional<std::string>& key);

private:
    static Rows Write(Connection& c, int64_t playerId, const std::string& collection,
                      const std::string& key, const std::string& value, int64_t expectedVersion,
                      int64_t now);

    Database& m_db;
    GroupWriter m_writes;  // saves of concurrent players share a commit
};

}  // namespace devserver
