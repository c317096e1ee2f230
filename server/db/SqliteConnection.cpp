// SQLite back end: binds every parameter through the SQLite API and keeps
// prepared statements for the life of the connection.
#include "server/db/SqliteConnection.h"

#include <sqlite3.h>

#include <charconv>

namespace devserver {

SqliteConnection::SqliteConnection(const std::string& path, std::shared_ptr<std::mutex> writeLock,
                                   Checkpoints checkpoints)
    : m_writeLock(std::move(writeLock)), m_transaction(*m_writeLock, std::defer_lock) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError("cannot open SQLite database: " + message);
    }
    sqlite3_busy_timeout(m_db, 5000);
    // WAL lets readers run beside the one writer; NORMAL keeps commits
    // durable across a process crash, which is what a local service needs.
    // No memory map: every growth of the file remapped it in each
    // connection, and the unmaps' TLB shootdowns stalled every thread of
    // the service; a larger page cache per connection serves the reads.
    ExecScript(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA "
        "mmap_size=0; PRAGMA cache_size=-16384;");
    if (checkpoints == Checkpoints::LeftToCheckpointer)
        ExecScript("PRAGMA wal_autocheckpoint=0;");
}

SqliteConnection::~SqliteConnection() {
    for (auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

void SqliteConnection::SetBusyTimeout(std::chrono::milliseconds wait) {
    sqlite3_busy_timeout(m_db, static_cast<int>(wait.count()));
}

void SqliteConnection::Fail(const std::string& what) {
    const std::string message = what + ": " + sqlite3_errmsg(m_db);
    // The disk, or the size the database may take, is full.
    if ((sqlite3_extended_errcode(m_db) & 0xff) == SQLITE_FULL)
        throw DatabaseFull(message);
    throw DatabaseError(message);
}

sqlite3_stmt* SqliteConnection::Prepare(const std::string& sql) {
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        Fail("prepare failed");
    m_statements.emplace(sql, statement);
    return statement;
}

Rows SqliteConnection::Query(const std::string& sql, const std::vector<SqlValue>& params) {
    sqlite3_stmt* statement = Prepare(sql);
    struct Reset {
        sqlite3_stmt* s;
        ~Reset() {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{statement};

    // Parameters are named $1..$N so that the same SQL text serves both back
    // ends; a name may occur more than once.
    const int count = sqlite3_bind_parameter_count(statement);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(statement, i);
        size_t index = 0;
        if (!name || name[0] != '$' ||
            std::from_chars(name + 1, name + std::char_traits<char>::length(name), index).ec !=
                std::errc() ||
            index == 0 || index > params.size())
            throw DatabaseError("unbound parameter in: " + sql);
        const SqlValue& value = params[index - 1];
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(value))
            rc = sqlite3_bind_null(statement, i);
        else if (auto* number = std::get_if<int64_t>(&value))
            rc = sqlite3_bind_int64(statement, i, *number);
        else {
            const auto& text = std::get<std::string>(value);
            rc = sqlite3_bind_text64(statement, i, text.data(), text.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        }
        if (rc != SQLITE_OK)
            Fail("bind failed");
    }

    // A write outside a transaction holds the pool's write lock while it runs.
    std::unique_lock<std::mutex> writing(*m_writeLock, std::defer_lock);
    if (!m_transaction.owns_lock() && !sqlite3_stmt_readonly(statement))
        writing.lock();
    Rows rows;
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            Fail("query failed");
        const int columns = sqlite3_column_count(statement);
        Rows::Row row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                row.emplace_back(std::nullopt);
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                row.emplace_back(
                    std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, c))));
            }
        }
        rows.Add(std::move(row));
    }
    return rows;
}

void SqliteConnection::ExecScript(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        if ((sqlite3_extended_errcode(m_db) & 0xff) == SQLITE_FULL)
            throw DatabaseFull("script failed: " + message);
        throw DatabaseError("script failed: " + message);
    }
}

// Transaction control runs on every write: prepared once like any other
// statement rather than parsed again each time.
void SqliteConnection::Control(const char* sql) {
    sqlite3_stmt* statement = Prepare(sql);
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        Fail(std::string(sql) + " failed");
}

void SqliteConnection::BeginWrite() {
    m_transaction.lock();
    try {
        Control("BEGIN IMMEDIATE");
    } catch (...) {
        m_transaction.unlock();
        throw;
    }
}

void SqliteConnection::Commit() {
    struct Release {
        std::unique_lock<std::mutex>& lock;
        ~Release() {
            if (lock.owns_lock())
                lock.unlock();
        }
    } release{m_transaction};
    Control("COMMIT");
}

void SqliteConnection::Rollback() {
    struct Release {
        std::unique_lock<std::mutex>& lock;
        ~Release() {
            if (lock.owns_lock())
                lock.unlock();
        }
    } release{m_transaction};
    Control("ROLLBACK");
}

}  // namespace devserver
