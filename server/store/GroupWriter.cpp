// Each group of writes is one transaction.
#include "server/store/GroupWriter.h"

#include <vector>

namespace devserver {

GroupWriter::GroupWriter(Database& db)
    : m_commit(MAX_GROUP, [&db](const std::vector<const std::function<void(Connection&)>*>& writes) {
          db.Transaction([&](Connection& c) {
              for (const auto* write : writes)
                  (*write)(c);
          });
      }) {}

}  // namespace devserver
