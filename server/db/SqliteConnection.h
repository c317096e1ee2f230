// A SQLite connection in WAL mode with a per-connection statement cache.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/db/Database.h"

struct sqlite3;
struct sqlite3_stmt;

namespace devserver {

class SqliteConnection : public Connection {
public:
    // Opens (creating when missing) the database file at `path`. The
    // connections of one pool share `writeLock`: SQLite lets one writer in
    // at a time, and waiting on a mutex is far cheaper than its busy loop
    // of sleeps.
    // Connections that serve requests leave checkpoints to a
    // SqliteCheckpointer, so that no request waits for one.
    enum class Checkpoints { Allowed, LeftToCheckpointer };
    SqliteConnection(const std::string& path, std::shared_ptr<std::mutex> writeLock,
                     Checkpoints checkpoints = Checkpoints::LeftToCheckpointer);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // How long a statement waits for a lock another connection holds
    // before it fails busy (5 s unless set).
    void SetBusyTimeout(std::chrono::milliseconds wait);

    Rows Query(const std::string& sql, const std::vector<SqlValue>& params) override;
    void ExecScript(const std::string& sql) override;
    void BeginWrite() override;
    void Commit() override;
    void Rollback() override;

private:
    sqlite3_stmt* Prepare(const std::string& sql);
    void Control(const char* sql);
    [[noreturn]] void Fail(const std::string& what);

    std::shared_ptr<std::mutex> m_writeLock;
    std::unique_lock<std::mutex> m_transaction;  // held from BeginWrite to Commit/Rollback
    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

}  // namespace devserver
