// The background checkpoint thread of a SQLite pool.
//
// A checkpoint beside busy writers never catches up with them: SQLite
// writes the WAL from its start again only when a write begins with every
// frame copied, and under steady writing a new commit always lands first,
// so the file grew without end (hundreds of megabytes a minute of logins,
// every write then growing the file and every page lookup searching an
// ever longer index). When the WAL is long, the last frames are therefore
// copied under the pool's write lock, and the next writer starts over.
#include "server/db/SqliteCheckpointer.h"

#include "server/db/SqliteConnection.h"

namespace devserver {

SqliteCheckpointer::SqliteCheckpointer(const std::string& path,
                                       std::shared_ptr<std::mutex> writeLock,
                                       std::chrono::milliseconds period)
    : m_connection(std::make_unique<SqliteConnection>(path, std::make_shared<std::mutex>(),
                                                      SqliteConnection::Checkpoints::Allowed)),
      m_writeLock(std::move(writeLock)) {
    // The writers wait while this one waits for a reader.
    m_connection->SetBusyTimeout(READER_WAIT);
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
    Round();
}

void SqliteCheckpointer::Round() {
    // PASSIVE copies what it can without waiting for readers or the writer.
    // It answers (busy, frames in the WAL, frames copied).
    Rows result = m_connection->Query("PRAGMA wal_checkpoint(PASSIVE)", {});
    if (result.Empty() || result.Int(0, 1) <= RESTART_FRAMES)
        return;
    // Most frames are copied by now, so the writers wait for a few, and
    // for the readers of older snapshots to finish (RESTART), which makes
    // the next writer start the WAL over. Readers are short; one that is
    // not (beyond the busy time-out) only puts it off to the next round.
    std::lock_guard writers(*m_writeLock);
    m_connection->Query("PRAGMA wal_checkpoint(RESTART)", {});
}

void SqliteCheckpointer::Run(std::chrono::milliseconds period) {
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, period, [this] { return m_stop; })) {
        try {
            Round();
        } catch (const std::exception&) {
            // A busy or failed checkpoint is retried on the next round.
        }
    }
}

}  // namespace devserver
