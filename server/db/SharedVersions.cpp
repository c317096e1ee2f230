// The shared_versions table: one row per counted name.
#include "server/db/SharedVersions.h"

#include <unordered_map>

namespace devserver {

// Counts names up with one upsert per bump and reads them back in bulk. BumpSql pastes its
// arguments into the SQL text unchanged, so they must be placeholders or expressions, never raw
// values.
std::string SharedVersions::BumpSql(const std::string& name, const std::string& count) {
    return "INSERT INTO shared_versions (name, version) VALUES (" + name + ", " + count +
           ") ON CONFLICT (name) DO UPDATE SET version = shared_versions.version + "
           "excluded.version RETURNING version";
}

int64_t SharedVersions::Bump(Connection& c, const std::string& name, int64_t count) {
    // A new name starts at count; a stored 5 bumped by 3 becomes 8.
    Rows rows = c.Query(BumpSql("$1", "$2"), {name, count});
    return rows.Empty() ? 0 : rows.Int(0, 0);
}

std::vector<int64_t> SharedVersions::Read(Connection& c, const std::vector<std::string>& names) {
    std::vector<int64_t> out(names.size(), 0);
    if (names.empty())
        return out;
    // At most a few names per read: one statement per count of names.
    std::string sql = "SELECT name, version FROM shared_versions WHERE name IN (";
    std::vector<SqlValue> params;
    for (size_t i = 0; i < names.size(); ++i) {
        sql += (i ? ", $" : "$") + std::to_string(i + 1);
        params.emplace_back(names[i]);
    }
    sql += ")";
    Rows rows = c.Query(sql, params);
    std::unordered_map<std::string, int64_t> found;
    for (size_t i = 0; i < rows.Size(); ++i)
        found[rows.Text(i, 0)] = rows.Int(i, 1);
    // Rows come back in no set order and without names never counted, so each is matched by name
    // and the rest stay 0.
    for (size_t i = 0; i < names.size(); ++i)
        if (auto it = found.find(names[i]); it != found.end())
            out[i] = it->second;
    return out;
}

std::string SharedVersions::Stamp(Connection& c, const std::vector<std::string>& names) {
    std::string stamp;
    // Versions 3 and 0 give 3.0, so stamps compare only for the same names in the same order.
    for (int64_t v : Read(c, names))
        stamp += (stamp.empty() ? "" : ".") + std::to_string(v);
    return stamp;
}

}  // namespace devserver
