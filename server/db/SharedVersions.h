// Version counters kept in the database for what services hold copies of
// in memory (a leaderboard, who is whose friend). A writer counts the
// version up inside its own transaction; a reader compares the versions
// the database holds now with those its copy was made at. So a change
// committed through one service is seen by the next read on every other:
// read-your-writes without waiting for any message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/db/Database.h"

namespace devserver {

class SharedVersions {
public:
    // Counts `name` up by `count` in the caller's transaction; the new
    // version (the versions new-count+1 .. new are the caller's).
    static int64_t Bump(Connection& c, const std::string& name, int64_t count = 1);
    // The statement of Bump with its name and count as the placeholders
    // given, for a statement that does more with the new version in the
    // same round trip (WITH v AS (...) ...): it returns a column `version`.
    static std::string BumpSql(const std::string& name, const std::string& count);
    // The versions of `names` now (0 for one never counted), in that order.
    static std::vector<int64_t> Read(Connection& c, const std::vector<std::string>& names);
    // The same as one text, to tell copies apart: "v1.v2...".
    static std::string Stamp(Connection& c, const std::vector<std::string>& names);
};

}  // namespace devserver
