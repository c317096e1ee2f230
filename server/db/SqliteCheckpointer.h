// Moves SQLite's WAL checkpoints off the request path: request connections
// never checkpoint (a checkpoint waits on fsync), this thread does, often
// enough that the WAL stays small.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace devserver {

class SqliteConnection;

class SqliteCheckpointer {
public:
    // A WAL longer than this many frames is brought back to its start: the
    // writers wait while the last frames are copied.
    static constexpr int64_t RESTART_FRAMES = 1024;
    // Longest wait for readers of older snapshots during that.
    static constexpr std::chrono::milliseconds READER_WAIT{50};

    // Checkpoints the database at `path` every `period` on a thread of its
    // own. `writeLock` is the one the pool's writers take.
    SqliteCheckpointer(const std::string& path, std::shared_ptr<std::mutex> writeLock,
                       std::chrono::milliseconds period);
    ~SqliteCheckpointer();
    SqliteCheckpointer(const SqliteCheckpointer&) = delete;
    SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

    // One checkpoint now, on the caller's thread. Throws DatabaseError.
    void CheckpointNow();

private:
    void Run(std::chrono::milliseconds period);
    // One round: copies what it can beside the writers, then, when the WAL
    // has grown long, the rest with the writers held off.
    void Round();

    std::unique_ptr<SqliteConnection> m_connection;
    std::shared_ptr<std::mutex> m_writeLock;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace devserver
