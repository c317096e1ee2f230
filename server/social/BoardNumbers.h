// The number each board's score rows carry instead of its game's and its
// own UUID texts (page_boards): a row and its index entries are a third of
// the size. Numbers are made on a board's first report and never change,
// so every service keeps the ones it has seen for good. What peers see
// (the API's answers, the stored files) still names boards by their ids.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "server/db/Database.h"

namespace devserver::social {

class BoardNumbers {
public:
    explicit BoardNumbers(Database& db) : m_db(db) {}

    // The board's number, made now if it has none yet, in a statement of
    // its own (never inside a caller's transaction: two services making
    // the same board's number wait only on each other). Throws
    // DatabaseError.
    int64_t Of(const std::string& gameId, const std::string& boardId);

    // SQL of the number of the board named by parameters $game and $board,
    // for statements that name a board by its ids.
    static std::string Lookup(int gameParam, int boardParam);

private:
    Database& m_db;
    std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, int64_t> m_known;
};

}  // namespace devserver::social
