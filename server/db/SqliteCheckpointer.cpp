// The background checkpoint thread of a SQLite pool.
#include "server/db/SqliteCheckpointer.h"

#include "server/db/SqliteConnection.h"

namespace devserver {

SqliteCheckpointer::SqliteCheckpointer(const std::string& path, std::chrono::milliseconds period)
    : m_connection(std::make_unique<SqliteConnection>(path, std::make_shared<std::mutex>(),
                                                      SqliteConnection::Checkpoints::Allowed)) {
    m_thread = std::thread([this, period] { Run(period); });
}

SqliteCheckpointer::~SqliteCheckpointer() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SqliteCheckpointer::CheckpointNow() {
    std::lock_guard lock(m_mutex);
    // PASSIVE copies what it can without waiting for readers or the writer.
    m_connection->Query("PRAGMA wal_checkpoint(PASSIVE)", {});
}

void SqliteCheckpointer::Run(std::chrono::milliseconds period) {
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, period, [this] { return m_stop; })) {
        try {
            m_connection->Query("PRAGMA wal_checkpoint(PASSIVE)", {});
        } catch (const std::exception&) {
            // A busy or failed checkpoint is retried on the next round.
        }
    }
}

}  // namespace devserver
