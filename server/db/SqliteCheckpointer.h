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
    // Checkpoints the database at `path` every `period` on a thread of its own.
    SqliteCheckpointer(const std::string& path, std::chrono::milliseconds period);
    ~SqliteCheckpointer();
    SqliteCheckpointer(const SqliteCheckpointer&) = delete;
    SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

    // One checkpoint now, on the caller's thread. Throws DatabaseError.
    void CheckpointNow();

private:
    void Run(std::chrono::milliseconds period);

    std::unique_ptr<SqliteConnection> m_connection;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace devserver
