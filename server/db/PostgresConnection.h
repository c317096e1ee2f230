// A PostgreSQL connection through libpq with per-connection prepared
// statements; reconnects once when the server dropped the connection.
#pragma once

#include <string>
#include <unordered_map>

#include "server/db/Database.h"

struct pg_conn;

namespace devserver {

class PostgresConnection : public Connection {
public:
    // Connects to `url` (a libpq connection URI). Throws DatabaseError.
    explicit PostgresConnection(const std::string& url);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    Rows Query(const std::string& sql, const std::vector<SqlValue>& params) override;
    void ExecScript(const std::string& sql) override;
    void BeginWrite() override;
    void Commit() override;
    void Rollback() override;

private:
    void EnsureConnected();
    const std::string& Prepare(const std::string& sql);

    pg_conn* m_conn = nullptr;
    bool m_inTransaction = false;  // a lost connection mid-transaction must fail, not reconnect
    std::unordered_map<std::string, std::string> m_statements;
};

}  // namespace devserver
