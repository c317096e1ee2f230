// Each group of reports is one transaction of a ScoreGroup.
#include "server/social/ScoreWriter.h"

#include <vector>

namespace devserver::social {

ScoreWriter::ScoreWriter(Database& db, BoardSync* sync)
    : m_commit(MAX_GROUP, [&db, sync](const std::vector<ScoreReport*>& reports) {
          const Dialect dialect = db.GetDialect();
          db.Transaction([&](Connection& c) { ScoreGroup(c, dialect, sync).Apply(reports); });
      }) {}

}  // namespace devserver::social
