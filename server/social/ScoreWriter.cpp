// Each group of reports is one transaction of a ScoreGroup.
#include "server/social/ScoreWriter.h"

#include <vector>

namespace devserver::social {

ScoreWriter::ScoreWriter(Database& db, BoardSync* sync)
    : m_commit(MAX_GROUP, [&db, sync](const std::vector<ScoreReport*>& reports) {
          const Dialect dialect = db.GetDialect();
          try {
              db.Transaction([&](Connection& c) { ScoreGroup(c, dialect, sync).Apply(reports); });
          } catch (...) {
              if (sync)
                  sync->RolledBack();
              throw;
          }
          if (!sync)
              return;
          // On the board before any of them is answered (and before their
          // versions count as applied here).
          for (const ScoreReport* r : reports)
              if (r->changed)
                  sync->ApplyCommitted(r->gameId, r->boardId, r->best, r->customData);
          sync->Committed();
      }) {}

}  // namespace devserver::social
