// The storage interface every part of the service talks to: a pool of
// connections to SQLite or PostgreSQL that run the same parameterised SQL.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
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

// The database has no room to write (the disk, or the size it may take,
// is full). Nothing of the failed write was kept; the HTTP layer answers
// 507 and the write may be tried again once room comes back.
class DatabaseFull : public DatabaseUnavailable {
public:
    using DatabaseUnavailable::DatabaseUnavailable;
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
class SharedCheck;

// One statement and its parameters.
struct Statement {
    std::string sql;
    std::vector<SqlValue> params;
};

// One open connection, used by one thread at a time.
class Connection {
public:
    virtual ~Connection() = default;
    // Runs one statement. Parameters are written $1, $2, ... in the SQL and
    // are always bound, never pasted into the text. Statements are prepared
    // once per connection and reused.
    virtual Rows Query(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
    // Runs the statements in order, each seeing what the ones before it
    // did, and returns the rows of each; on PostgreSQL in one round trip.
    // The first that fails throws, and those after it do not run.
    virtual std::vector<Rows> QueryAll(const std::vector<Statement>& statements) {
        std::vector<Rows> out;
        for (const Statement& s : statements)
            out.push_back(Query(s.sql, s.params));
        return out;
    }
    // A statement whose rows nobody reads, run at the latest with the
    // commit of the transaction it is in (on PostgreSQL in the commit's
    // round trip; outside a transaction at once); when it fails, the
    // commit throws and the transaction is rolled back.
    virtual void WithCommit(Statement statement) { Query(statement.sql, statement.params); }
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

    // True when the database answered a trivial query within the last
    // HEALTH_VALID, asked on a connection of its own so that a busy pool
    // does not read as a dead database. Callers at the same moment share one
    // query instead of queueing for one each. Never throws; takes at most
    // about a second.
    bool Answers();
    static constexpr std::chrono::milliseconds HEALTH_VALID{100};
    // False while the database has no room to write: after a write failed
    // for room, until a write succeeds again. While it is false (and at
    // most every WRITE_PROBE_EVERY otherwise) it is asked with a real write
    // of a few pages on the probe's connection, so it turns true by itself
    // once room comes back. Never throws.
    bool Writable();
    static constexpr std::chrono::seconds WRITE_PROBE_EVERY{10};
    // SQLite only: the most pages the database file may take (0: no limit
    // but the disk's), for every connection from their next lease on.
    void SetMaxPages(int64_t pages);
    PoolStats Stats();
    // Wake-ups between the services that share this database.
    Broadcasts& Broadcast() { return *m_broadcasts; }

    // Lends a connection for the duration of `work`.
    template <typename F>
    auto With(F&& work) {
        Lease lease(*this);
        try {
            return work(*lease.connection);
        } catch (const DatabaseFull&) {
            m_full = true;
            throw;
        }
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
            try {
                throw;
            } catch (const DatabaseFull&) {
                m_full = true;
                throw;
            }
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
    // The probe's write: a row of a few pages in, then out again.
    void ProbeWrite(Connection& c);
    void ApplyMaxPages(Connection& c, uint64_t& applied);
    // The trivial query itself, on the probe's connection.
    bool ProbeAnswers();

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
    std::atomic<bool> m_full{false};
    // When the probe last wrote (steady clock, nanoseconds): read without
    // the lock, so that a writable database costs a health check nothing.
    std::atomic<int64_t> m_lastWriteProbe{0};
    std::unique_ptr<SharedCheck> m_answers;
    // The size limit and its generation, so each connection applies the
    // latest once (guarded by m_mutex, the map too).
    int64_t m_maxPages = 0;
    uint64_t m_maxPagesGeneration = 0;
    std::unordered_map<const Connection*, uint64_t> m_appliedMaxPages;
    uint64_t m_probeMaxPages = 0;  // guarded by m_probeMutex
};

}  // namespace devserver
