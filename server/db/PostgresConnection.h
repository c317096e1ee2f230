// A PostgreSQL connection through libpq with per-connection prepared
// statements. A dropped connection is opened again on its next use, never
// in the middle of a transaction; while PostgreSQL does not answer, uses
// fail at once with DatabaseUnavailable instead of waiting.
#pragma once

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/db/Database.h"

struct pg_conn;
struct pg_result;

namespace devserver {

class PostgresConnection : public Connection {
public:
    // Connects to `url` (a libpq connection URI). Throws DatabaseUnavailable.
    explicit PostgresConnection(const std::string& url);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    Rows Query(const std::string& sql, const std::vector<SqlValue>& params) override;
    std::vector<Rows> QueryAll(const std::vector<Statement>& statements) override;
    void WithCommit(Statement statement) override;
    void ExecScript(const std::string& sql) override;
    void BeginWrite() override;
    void Commit() override;
    void Rollback() override;

    // Opens a connection within `limit` (libpq's own connect_timeout cannot
    // go below two seconds); null with `error` set when it cannot.
    static pg_conn* Open(const std::string& url, std::chrono::milliseconds limit,
                         std::string& error);

    // Longest a (re)connect may take, and the pause after a failed one
    // during which uses fail at once rather than try again.
    static constexpr std::chrono::milliseconds CONNECT_LIMIT{500};
    static constexpr std::chrono::milliseconds RETRY_PAUSE{250};

private:
    void EnsureConnected();
    const std::string& Prepare(const std::string& sql);
    // The statements (and with `commit` a COMMIT after them) in libpq's
    // pipeline mode: sent at once, answered in order.
    std::vector<Rows> Pipeline(const std::vector<Statement>& statements, bool commit);
    // Throws the error of a failed statement: DatabaseUnavailable when the
    // connection is gone or the server is shutting down or starting.
    [[noreturn]] void Fail(const std::string& what, const pg_result* result);

    std::string m_url;
    pg_conn* m_conn = nullptr;
    bool m_inTransaction = false;  // a lost connection mid-transaction must fail, not reconnect
    std::chrono::steady_clock::time_point m_retryAfter{};
    std::unordered_map<std::string, std::string> m_statements;
    std::vector<Statement> m_withCommit;  // sent with the COMMIT
};

}  // namespace devserver
