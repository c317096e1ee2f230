// A SQLite connection in WAL mode with a per-connection statement cache.
#pragma once

#include <string>
#include <unordered_map>

#include "server/db/Database.h"

struct sqlite3;
struct sqlite3_stmt;

namespace devserver {

class SqliteConnection : public Connection {
public:
    // Opens (creating when missing) the database file at `path`.
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    Rows Query(const std::string& sql, const std::vector<SqlValue>& params) override;
    void ExecScript(const std::string& sql) override;
    void BeginWrite() override;

private:
    sqlite3_stmt* Prepare(const std::string& sql);
    [[noreturn]] void Fail(const std::string& what);

    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

}  // namespace devserver
