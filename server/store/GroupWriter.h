// Runs the small writes of concurrent callers in one transaction (group
// commit). With SQLite's single writer, eight threads that each commit a
// login's tokens spend their time handing the write lock to each other;
// one leader writing everything queued costs one lock round and one commit.
#pragma once

#include <cstddef>
#include <functional>

#include "server/db/Database.h"
#include "server/store/GroupCommit.h"

namespace devserver {

class GroupWriter {
public:
    // A group holds at most this many writes, so a leader's wait is bounded.
    static constexpr size_t MAX_GROUP = 64;

    explicit GroupWriter(Database& db);

    // Runs `write` in a transaction, perhaps with the writes of other
    // callers, and returns once it is committed. `write` may run twice (a
    // group that fails is rolled back and each write runs again alone), so
    // it keeps no effects outside the connection. Its error is thrown here.
    void Run(const std::function<void(Connection&)>& write) { m_commit.Run(write); }

private:
    GroupCommit<const std::function<void(Connection&)>> m_commit;
};

}  // namespace devserver
