// Connection pool shared by both back ends, and the choice of back end.
#include "server/db/Database.h"

#include "server/db/PostgresConnection.h"
#include "server/db/SqliteCheckpointer.h"
#include "server/db/SqliteConnection.h"

namespace devserver {
namespace {

// Often enough that the WAL stays at a few megabytes under heavy writing.
constexpr std::chrono::milliseconds CHECKPOINT_PERIOD{250};

}  // namespace

std::unique_ptr<Database> Database::Open(const std::string& url, size_t poolSize) {
    if (poolSize == 0)
        poolSize = 1;
    const bool postgres = url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
    std::vector<std::unique_ptr<Connection>> connections;
    auto writeLock = std::make_shared<std::mutex>();
    for (size_t i = 0; i < poolSize; ++i) {
        if (postgres)
            connections.push_back(std::make_unique<PostgresConnection>(url));
        else
            connections.push_back(std::make_unique<SqliteConnection>(url, writeLock));
    }
    if (postgres)
        return std::make_unique<Database>(Dialect::Postgres, std::move(connections));
    return std::make_unique<Database>(Dialect::Sqlite, std::move(connections),
                                      std::make_unique<SqliteCheckpointer>(url, CHECKPOINT_PERIOD));
}

Database::Database(Dialect dialect, std::vector<std::unique_ptr<Connection>> connections,
                   std::unique_ptr<SqliteCheckpointer> checkpointer)
    : m_dialect(dialect), m_idle(std::move(connections)), m_checkpointer(std::move(checkpointer)) {}

Database::~Database() = default;

void Database::Checkpoint() {
    if (m_checkpointer)
        m_checkpointer->CheckpointNow();
}

Database::Lease::Lease(Database& owner) : db(owner) {
    std::unique_lock lock(db.m_mutex);
    db.m_available.wait(lock, [&] { return !db.m_idle.empty(); });
    connection = std::move(db.m_idle.back());
    db.m_idle.pop_back();
}

Database::Lease::~Lease() {
    {
        std::lock_guard lock(db.m_mutex);
        db.m_idle.push_back(std::move(connection));
    }
    db.m_available.notify_one();
}

}  // namespace devserver
