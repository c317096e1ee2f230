// Runs the writes of concurrent callers in one shared transaction (group
// commit): a commit and its lock round cost far more than a score report's
// few statements, and writes kept on one connection keep its page cache.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "server/db/Database.h"

namespace devserver::social {

class CommitGroup {
public:
    // A transaction holds at most this many works, so that the caller who
    // leads it waits for a bounded number of others.
    static constexpr size_t MAX_GROUP = 64;

    explicit CommitGroup(Database& db) : m_db(db) {}

    // Runs `work` in a transaction, possibly together with the works of
    // other callers, and returns its result once that transaction is
    // committed. `work` may run more than once (a run that is rolled back
    // is repeated), so it keeps no effects outside the connection. When any
    // work of a group throws, the group is rolled back and every work runs
    // again in a transaction of its own, so that one caller's error never
    // costs another caller its write; the error is thrown to its caller.
    nlohmann::json Run(const std::function<nlohmann::json(Connection&)>& work);

private:
    struct Pending {
        const std::function<nlohmann::json(Connection&)>* work = nullptr;
        nlohmann::json answer;
        std::exception_ptr error;
        bool done = false;
    };

    void RunGroup(const std::vector<Pending*>& group);

    Database& m_db;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<Pending*> m_queue;
    bool m_leading = false;  // a caller is running a group
};

}  // namespace devserver::social
