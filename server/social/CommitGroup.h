// Runs the writes of concurrent callers in one shared transaction (group
// commit): a commit and its lock round cost far more than a score report's
// few statements, and writes kept on one connection keep its page cache.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "server/db/Database.h"
#include "server/store/GroupWriter.h"

namespace devserver::social {

class CommitGroup {
public:
    explicit CommitGroup(Database& db) : m_writer(db) {}

    // Runs `work` in a transaction, possibly together with the works of
    // other callers, and returns its result once that transaction is
    // committed. `work` may run more than once (a run that is rolled back
    // is repeated), so it keeps no effects outside the connection. When any
    // work of a group throws, the group is rolled back and every work runs
    // again in a transaction of its own, so that one caller's error never
    // costs another caller its write; the error is thrown to its caller.
    nlohmann::json Run(const std::function<nlohmann::json(Connection&)>& work);

private:
    GroupWriter m_writer;
};

}  // namespace devserver::social
