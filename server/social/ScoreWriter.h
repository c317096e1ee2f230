// Group commit of score reports: the first caller to find no group running
// leads one with every report queued by then (a ScoreGroup), the others wait
// until theirs is committed. A report of a hot board costs its group a share
// of a few statements and one hold of the board's version row, not a dozen
// round trips under it.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

#include "server/db/Database.h"
#include "server/social/ScoreGroup.h"

namespace devserver::social {

class ScoreWriter {
public:
    // A group holds at most this many reports, so a leader's wait is bounded.
    static constexpr size_t MAX_GROUP = 256;

    // `sync`: null when nobody else writes the database.
    ScoreWriter(Database& db, BoardSync* sync) : m_db(db), m_sync(sync) {}

    // Applies `report` and returns once it is committed, its outcome in it.
    // A group that fails is rolled back and each of its reports runs again
    // alone, so one report's error never costs another its write; that
    // error is thrown here.
    void Run(ScoreReport& report);

private:
    struct Pending {
        ScoreReport* report = nullptr;
        std::exception_ptr error;
        bool done = false;
    };

    void RunGroup(const std::vector<Pending*>& group);

    Database& m_db;
    BoardSync* m_sync;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<Pending*> m_queue;
    bool m_leading = false;
};

}  // namespace devserver::social
