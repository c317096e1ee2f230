// Group commit of score reports: the first caller to find no group running
// leads one with every report queued by then (a ScoreGroup), the others wait
// until theirs is committed. A report of a hot board costs its group a share
// of a few statements and one hold of the board's version row, not a dozen
// round trips under it.
#pragma once

#include <cstddef>

#include "server/db/Database.h"
#include "server/social/ScoreGroup.h"
#include "server/store/GroupCommit.h"

namespace devserver::social {

class ScoreWriter {
public:
    // A group holds at most this many reports, so a leader's wait is bounded.
    static constexpr size_t MAX_GROUP = 256;

    // `sync`: null when nobody else writes the database.
    ScoreWriter(Database& db, BoardSync* sync);

    // Applies `report` and returns once it is committed, its outcome in it.
    // A group that fails is rolled back and each of its reports runs again
    // alone, so one report's error never costs another its write; that
    // error is thrown here.
    void Run(ScoreReport& report) { m_commit.Run(report); }

private:
    GroupCommit<ScoreReport> m_commit;
};

}  // namespace devserver::social
