// Group commit of score reports: the first caller to find no group running
// leads one with every report queued by then (a ScoreGroup), the others wait
// until theirs is committed. A report of a hot board costs its group a share
// of a few statements and one hold of the board's version row, not a dozen
// round trips under it.
#pragma once

#include <semaphore.h>

#include <atomic>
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
    enum Turn { WAIT, DONE, LEAD };
    // A report while it waits, on a bell of its own: rung once, when its
    // group is committed or it is first in the queue as a group ends, so a
    // leader wakes its group's callers and the next leader, not every
    // waiter of a hot board.
    struct Pending {
        Pending() { ::sem_init(&bell, 0, 0); }
        ~Pending() { ::sem_destroy(&bell); }
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        void Ring(Turn next) {
            turn.store(next);
            ::sem_post(&bell);
        }
        Turn Await();
        ScoreReport* report = nullptr;
        std::exception_ptr error;
        std::atomic<int> turn{WAIT};
        sem_t bell;
    };

    void Lead(Pending& mine);
    void RunGroup(const std::vector<Pending*>& group);

    Database& m_db;
    BoardSync* m_sync;
    std::mutex m_mutex;
    std::deque<Pending*> m_queue;  // empty whenever nobody leads
    bool m_leading = false;
};

}  // namespace devserver::social
