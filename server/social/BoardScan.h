// Every stored row of one board, read in pages of `chunk` rows, for the
// build of its rank index. The rows come in no particular order; the index
// sorts them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/db/Database.h"
#include "server/social/RankKey.h"

namespace devserver::social {

std::vector<RankKey> ScanBoardRows(Database& db, const std::string& gameId,
                                   const std::string& boardId, int64_t chunk);

}  // namespace devserver::social
