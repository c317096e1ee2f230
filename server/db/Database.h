// The storage interface every part of the service talks to: a pool of
// connections to SQLite or PostgreSQL that run the same parameterised SQL.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/db/Rows.h"

namespace devserver {

// Thrown by the back ends; the HTTP layer turns it into a 500 answer.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database does not answer now (down, restarting, connection lost, or
// no pooled connection free in time). The HTTP layer answers 503: the
// request may be tried again, and nothing it asked for was acknowledged.
class DatabaseUnavailable : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// How busy a pool is, for the metrics.
struct PoolStats {
    size_t size = 0;
    size_t busy = 0;
    uint64_t leases = 0;    // connections lent so far
    uint64_t waits = 0;     // leases that had to wait for a free connection
    uint64_t timeouts = 0;  // leases refused because none came free in time
};

class Broadcasts;

enum class Dialect { Sqlite, Postgres };

class SqliteCheckpointer;

// One open connection, used by one thread at a time.
class Connection {
public:
    virtual ~Connection() = default;
    // Runs one statement. Parameters are written $1, $2, ... in the SQL and
    // are always bound, never pasted into the text. Statements are prepared
    // once per connection and reused.
    virtual Rows Query(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
    // Runs a script of several statements without parameters (migrations).
    virtual void ExecScript(const std::string& sql) = 0;
    // Starts a transaction that takes the write lock at once, so two writers
    // never deadlock on a lock upgrade.
    virtual void BeginWrite() = 0;
    // Ends the transaction that BeginWrite started.
    virtual void Commit() { ExecScript("COMMIT"); }
    virtual void Rollback() { ExecScript("ROLLBACK"); }
};

class Database {
public:
    // Opens `url`: "postgresql://..." or "postgres://..." for PostgreSQL,
    // otherwise a SQLite file path. Throws DatabaseError when it cannot.
    static std::unique_ptr<Database> Open(const std::string& url, size_t poolSize);

    // Opens one more connection like those of the pool (the health probe).
    using Opener = std::function<std::unique_ptr<Connection>()>;

    Database(Dialect dialect, std::vector<std::unique_ptr<Connection>> connections,
             std::unique_ptr<SqliteCheckpointer> checkpointer = nullptr, Opener opener = nullptr,
             std::chrono::milliseconds leaseWait = std::chrono::seconds(10),
             const std::string& listenUrl = {});
    ~Database();
    Dialect GetDialect() const { return m_dialect; }
    // True when other services may write the same database (PostgreSQL):
    // a copy of its rows in memory is then stale the moment one of them
    // commits, and only what is checked against the database is exact.
    bool SharedWithOthers() const { return m_dialect == Dialect::Postgres; }
    // Copies the SQLite WAL into the database file now; nothing on PostgreSQL.
    void Checkpoint();

    // True when the database answers a trivial query now, asked on a
    // connection of its own so that a busy pool does not read as a dead
    // database. Never throws; takes at most about a second.
    bool Answers();
    PoolStats Stats();
    // Wake-ups between the services that share this database.
    Broadcasts& Broadcast() { return *m_broadcasts; }

    // Lends a connection for the duration of `work`.
    template <typename F>
    auto With(F&& work) {
        Lease lease(*this);
        return work(*lease.connection);
    }

    // Runs `work` inside one transaction: committed when it returns, rolled
    // back when it throws (and the exception passed on).
    template <typename F>
    auto Transaction(F&& work) {
        Lease lease(*this);
        Connection& c = *lease.connection;
        c.BeginWrite();
        try {
            if constexpr (std::is_void_v<decltype(work(c))>) {
                work(c);
                c.Commit();
            } else {
                auto result = work(c);
                c.Commit();
                return result;
            }
        } catch (...) {
            try {
                c.Rollback();
            } catch (...) {
            }
            throw;
        }
    }

private:
    struct Lease {
        explicit Lease(Database& db);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Database& db;
        std::unique_ptr<Connection> connection;
    };

    Dialect m_dialect;
    std::mutex m_mutex;
    std::condition_variable m_available;
    std::vector<std::unique_ptr<Connection>> m_idle;
    size_t m_size = 0;
    PoolStats m_stats;
    std::chrono::milliseconds m_leaseWait;
    std::unique_ptr<SqliteCheckpointer> m_checkpointer;
    Opener m_opener;
    std::mutex m_probeMutex;
    std::unique_ptr<Connection> m_probe;
    std::unique_ptr<Broadcasts> m_broadcasts;
};

}  // namespace devserver
