// Versioned saves. Each write is one statement, so the version check and
// the write cannot be split by a concurrent request; concurrent saves share
// a transaction.
#include "server/store/Saves.h"

#include <ctime>

namespace devserver {

// Keeps save slots, using the version as an optimistic lock. Store passes its statement to the
// group writer and blocks until the commit, while Load reads directly through the database. Write
// picks one of three statements by expectedVersion; each returns the new version, or no row when
// the check fails.
std::optional<int64_t> Saves::Store(int64_t playerId, const std::string& collection,
                                    const std::string& key, const std::string& value,
                                    int64_t expectedVersion) {
    // Taken once outside the write, so a rerun stores the same time.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    Rows rows;
    // Assigned on every run: a group that is rolled back runs it again.
    m_writes.Run([&](Connection& c) {
        rows = Write(c, playerId, collection, key, value, expectedVersion, now);
    });
    // A version mismatch is an empty result and not an exception, so it does not roll back the
    // other writes of the group.
    if (rows.Empty())
        return std::nullopt;
    return rows.Int(0, 0);
}

Rows Saves::Write(Connection& c, int64_t playerId, const std::string& collection,
                  const std::string& key, const std::string& value, int64_t expectedVersion,
                  int64_t now) {
    // Here `saves.version` is the stored number and `excluded` the row that could not be inserted:
    // a slot at 4 goes to 5, a new one starts at 1.
    if (expectedVersion == ANY_VERSION)
        return c.Query(
            "INSERT INTO saves (player_id, collection, save_key, version, value, updated_at) "
            "VALUES ($1, $2, $3, 1, $4, $5) "
            "ON CONFLICT (player_id, collection, save_key) DO UPDATE "
            "SET version = saves.version + 1, value = excluded.value, updated_at = "
            "excluded.updated_at "
            "RETURNING version",
            {playerId, collection, key, value, now});
    // A slot never written has no row for the UPDATE below to match, so version 0 needs an insert,
    // which yields nothing if the slot exists.
    if (expectedVersion == 0)
        return c.Query(
            "INSERT INTO saves (player_id, collection, save_key, version, value, updated_at) "
            "VALUES ($1, $2, $3, 1, $4, $5) ON CONFLICT (player_id, collection, save_key) DO "
            "NOTHING "
            "RETURNING version",
            {playerId, collection, key, value, now});
    // With 3 stored, a writer expecting 3 gets 4; a second one also expecting 3 then matches no
    // row.
    return c.Query(
        "UPDATE saves SET version = version + 1, value = $4, updated_at = $5 "
        "WHERE player_id = $1 AND collection = $2 AND save_key = $3 AND version = $6 RETURNING "
        "version",
        {playerId, collection, key, value, now, expectedVersion});
}

std::vector<SavedValue> Saves::Load(int64_t playerId, const std::string& collection,
                                    const std::optional<std::string>& key) {
    Rows rows = m_db.With([&](Connection& c) {
        // One key matches at most one row, so no ordering is needed; a missing key gives an empty
        // list.
        if (key)
            return c.Query(
                "SELECT save_key, version, value FROM saves WHERE player_id = $1 AND collection = "
                "$2 AND save_key = $3",
                {playerId, collection, *key});
        return c.Query(
            "SELECT save_key, version, value FROM saves WHERE player_id = $1 AND collection = $2 "
            "ORDER BY save_key",
            {playerId, collection});
    });
    std::vector<SavedValue> out;
    out.reserve(rows.Size());
    for (size_t i = 0; i < rows.Size(); ++i)
        out.push_back({rows.Text(i, 0), rows.Int(i, 1), rows.Text(i, 2)});
    return out;
}

}  // namespace devserver
