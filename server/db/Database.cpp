// Connection pool shared by both back ends, and the choice of back end.
#include "server/db/Database.h"

#include "server/db/Broadcasts.h"
#include "server/db/PostgresConnection.h"
#include "server/db/SharedCheck.h"
#include "server/db/SqliteCheckpointer.h"
#include "server/db/SqliteConnection.h"

namespace devserver {
namespace {

// Often enough that the WAL stays at a few megabytes under heavy writing.
constexpr std::chrono::milliseconds CHECKPOINT_PERIOD{250};
// A request waits this long for a pooled PostgreSQL connection before it
// is answered 503: while the database is down every use fails fast, so a
// longer wait only means the pool is too small for the load.
constexpr std::chrono::milliseconds POSTGRES_LEASE_WAIT{1000};
// SQLite has one writer at a time, and a queue of them is normal there.
constexpr std::chrono::milliseconds SQLITE_LEASE_WAIT{10000};
// How long a health check waits for the probe another one runs.
constexpr std::chrono::milliseconds HEALTH_WAIT{1000};

int64_t SteadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::unique_ptr<Database> Database::Open(const std::string& url, size_t poolSize) {
    if (poolSize == 0)
        poolSize = 1;
    const bool postgres = url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
    std::vector<std::unique_ptr<Connection>> connections;
    auto writeLock = std::make_shared<std::mutex>();
    Opener opener;
    if (postgres)
        opener = [url]() -> std::unique_ptr<Connection> {
            return std::make_unique<PostgresConnection>(url);
        };
    else
        opener = [url]() -> std::unique_ptr<Connection> {
            // The probe only reads; a lock of its own keeps it off the writers'.
            return std::make_unique<SqliteConnection>(url, std::make_shared<std::mutex>());
        };
    for (size_t i = 0; i < poolSize; ++i) {
        if (postgres)
            connections.push_back(std::make_unique<PostgresConnection>(url));
        else
            connections.push_back(std::make_unique<SqliteConnection>(url, writeLock));
    }
    if (postgres)
        return std::make_unique<Database>(Dialect::Postgres, std::move(connections), nullptr,
                                          std::move(opener), POSTGRES_LEASE_WAIT, url);
    return std::make_unique<Database>(
        Dialect::Sqlite, std::move(connections),
        std::make_unique<SqliteCheckpointer>(url, writeLock, CHECKPOINT_PERIOD), std::move(opener),
        SQLITE_LEASE_WAIT);
}

Database::Database(Dialect dialect, std::vector<std::unique_ptr<Connection>> connections,
                   std::unique_ptr<SqliteCheckpointer> checkpointer, Opener opener,
                   std::chrono::milliseconds leaseWait, const std::string& listenUrl)
    : m_dialect(dialect),
      m_idle(std::move(connections)),
      m_size(m_idle.size()),
      m_leaseWait(leaseWait),
      m_checkpointer(std::move(checkpointer)),
      m_opener(std::move(opener)),
      m_broadcasts(std::make_unique<Broadcasts>(*this, listenUrl)),
      m_answers(std::make_unique<SharedCheck>([this] { return ProbeAnswers(); }, HEALTH_VALID,
                                              HEALTH_WAIT)) {
    m_stats.size = m_size;
}

Database::~Database() {
    // The listener publishes through the pool: stop it first.
    m_broadcasts.reset();
}

void Database::Checkpoint() {
    if (m_checkpointer)
        m_checkpointer->CheckpointNow();
}

bool Database::Answers() {
    return m_answers->Ask();
}

bool Database::ProbeAnswers() {
    std::lock_guard lock(m_probeMutex);
    try {
        if (!m_probe) {
            if (!m_opener)
                return With([](Connection& c) { return !c.Query("SELECT 1").Empty(); });
            m_probe = m_opener();
        }
        return !m_probe->Query("SELECT 1").Empty();
    } catch (const std::exception&) {
        return false;
    }
}

void Database::ProbeWrite(Connection& c) {
    // A few pages that must be found, so that a database at its size limit
    // fails here as it does for any write that grows it.
    c.Query("DELETE FROM write_probe");
    if (m_dialect == Dialect::Sqlite)
        c.Query("INSERT INTO write_probe (id, filler) VALUES (1, zeroblob(16384))");
    else
        c.Query(
            "INSERT INTO write_probe (id, filler) VALUES (1, decode((SELECT string_agg(md5(random()::text), '') "
            "FROM generate_series(1, 512)), 'hex'))");
    c.Query("DELETE FROM write_probe");
}

bool Database::Writable() {
    const auto every = std::chrono::duration_cast<std::chrono::nanoseconds>(WRITE_PROBE_EVERY).count();
    if (!m_full && SteadyNanos() - m_lastWriteProbe.load(std::memory_order_relaxed) < every)
        return true;
    std::lock_guard lock(m_probeMutex);
    // Another check may have probed while this one waited for the lock.
    if (!m_full && SteadyNanos() - m_lastWriteProbe.load(std::memory_order_relaxed) < every)
        return true;
    m_lastWriteProbe.store(SteadyNanos(), std::memory_order_relaxed);
    try {
        if (!m_probe) {
            if (!m_opener)
                return !m_full;
            m_probe = m_opener();
            m_probeMaxPages = 0;
        }
        {
            std::lock_guard pool(m_mutex);
            if (m_probeMaxPages != m_maxPagesGeneration && m_dialect == Dialect::Sqlite) {
                m_probe->Query("PRAGMA max_page_count = " + std::to_string(m_maxPages > 0 ? m_maxPages : 1073741823));
                m_probeMaxPages = m_maxPagesGeneration;
            }
        }
        ProbeWrite(*m_probe);
        m_full = false;
        return true;
    } catch (const DatabaseFull&) {
        m_full = true;
        return false;
    } catch (const std::exception&) {
        // Not a matter of room (the database is down, which Answers tells).
        return !m_full;
    }
}

void Database::SetMaxPages(int64_t pages) {
    std::lock_guard lock(m_mutex);
    m_maxPages = pages;
    ++m_maxPagesGeneration;
}

void Database::ApplyMaxPages(Connection& c, uint64_t& applied) {
    if (applied == m_maxPagesGeneration)
        return;
    // SQLite's own ceiling stands for "no limit"; a limit below the pages in
    // use is taken as the pages in use.
    c.Query("PRAGMA max_page_count = " + std::to_string(m_maxPages > 0 ? m_maxPages : 1073741823));
    applied = m_maxPagesGeneration;
}

PoolStats Database::Stats() {
    std::lock_guard lock(m_mutex);
    PoolStats stats = m_stats;
    stats.busy = m_size - m_idle.size();
    return stats;
}

Database::Lease::Lease(Database& owner) : db(owner) {
    std::unique_lock lock(db.m_mutex);
    ++db.m_stats.leases;
    if (db.m_idle.empty()) {
        ++db.m_stats.waits;
        if (!db.m_available.wait_for(lock, db.m_leaseWait, [&] { return !db.m_idle.empty(); })) {
            ++db.m_stats.timeouts;
            throw DatabaseUnavailable("no database connection came free in time");
        }
    }
    connection = std::move(db.m_idle.back());
    db.m_idle.pop_back();
    if (db.m_dialect == Dialect::Sqlite && db.m_maxPagesGeneration != 0) {
        try {
            db.ApplyMaxPages(*connection, db.m_appliedMaxPages[connection.get()]);
        } catch (...) {
            db.m_idle.push_back(std::move(connection));
            throw;
        }
    }
}

Database::Lease::~Lease() {
    {
        std::lock_guard lock(db.m_mutex);
        db.m_idle.push_back(std::move(connection));
    }
    db.m_available.notify_one();
}

}  // namespace devserver
