// PostgreSQL back end: statements are prepared on first use and run with
// text parameters, so no value ever becomes part of the SQL text.
#include "server/db/PostgresConnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <memory>

namespace devserver {
namespace {

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

bool Succeeded(const PGresult* r) {
    const auto status = PQresultStatus(r);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// Connection exceptions (08...) and operator intervention (57P01 shutdown,
// 57P02 crash, 57P03 starting up): the server, not the request, is at fault.
bool ServerUnavailable(const PGresult* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (!state)
        return false;
    const std::string code = state;
    return code.rfind("08", 0) == 0 || code.rfind("57P", 0) == 0;
}

}  // namespace

pg_conn* PostgresConnection::Open(const std::string& url, std::chrono::milliseconds limit,
                                  std::string& error) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    PGconn* conn = PQconnectStart(url.c_str());
    if (!conn) {
        error = "out of memory";
        return nullptr;
    }
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && status != PGRES_POLLING_OK &&
           status != PGRES_POLLING_FAILED) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            error = "no answer within " + std::to_string(limit.count()) + " ms";
            PQfinish(conn);
            return nullptr;
        }
        pollfd fd{PQsocket(conn),
                  static_cast<short>(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (fd.fd >= 0 && ::poll(&fd, 1, static_cast<int>(left.count())) == 0)
            continue;
        status = PQconnectPoll(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message names host and port, never the password.
        error = PQerrorMessage(conn);
        PQfinish(conn);
        return nullptr;
    }
    Result r(PQexec(conn, "SET client_min_messages TO warning"));
    return conn;
}

PostgresConnection::PostgresConnection(const std::string& url) : m_url(url) {
    std::string error;
    // At start-up the server may take a moment more than a request would wait.
    m_conn = Open(url, std::chrono::seconds(5), error);
    if (!m_conn)
        throw DatabaseUnavailable("cannot connect to PostgreSQL: " + error);
}

PostgresConnection::~PostgresConnection() {
    PQfinish(m_conn);
}

void PostgresConnection::EnsureConnected() {
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        return;
    // Reconnecting inside a transaction would run its remaining statements
    // outside it.
    if (m_inTransaction)
        throw DatabaseUnavailable("PostgreSQL connection lost inside a transaction");
    const auto now = std::chrono::steady_clock::now();
    if (now < m_retryAfter)
        throw DatabaseUnavailable("PostgreSQL does not answer");
    PQfinish(m_conn);
    m_statements.clear();
    std::string error;
    m_conn = Open(m_url, CONNECT_LIMIT, error);
    if (!m_conn) {
        m_retryAfter = std::chrono::steady_clock::now() + RETRY_PAUSE;
        throw DatabaseUnavailable("PostgreSQL does not answer: " + error);
    }
}

void PostgresConnection::Fail(const std::string& what, const PGresult* result) {
    std::string message = result ? PQresultErrorMessage(result) : "";
    if (message.empty())
        message = PQerrorMessage(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK || ServerUnavailable(result))
        throw DatabaseUnavailable(what + ": " + message);
    // 53100 disk_full: the server has no room for the write.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state && std::string(state) == "53100")
        throw DatabaseFull(what + ": " + message);
    throw DatabaseError(what + ": " + message);
}

const std::string& PostgresConnection::Prepare(const std::string& sql) {
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second;
    std::string name = "qv" + std::to_string(m_statements.size() + 1);
    Result r(PQprepare(m_conn, name.c_str(), sql.c_str(), 0, nullptr));
    if (!Succeeded(r.get()))
        Fail("prepare failed", r.get());
    return m_statements.emplace(sql, std::move(name)).first->second;
}

namespace {

// The parameters of a statement as libpq takes them: texts, null for NULL.
struct BoundValues {
    explicit BoundValues(const std::vector<SqlValue>& params)
        : texts(params.size()), values(params.size(), nullptr) {
        for (size_t i = 0; i < params.size(); ++i) {
            if (auto* number = std::get_if<int64_t>(&params[i])) {
                texts[i] = std::to_string(*number);
                values[i] = texts[i].c_str();
            } else if (auto* text = std::get_if<std::string>(&params[i])) {
                // libpq takes C strings; a NUL would cut the value short unseen.
                if (text->find('\0') != std::string::npos)
                    throw DatabaseError("text parameter holds a NUL character");
                values[i] = text->c_str();
            }
        }
    }
    int Count() const { return static_cast<int>(values.size()); }
    std::vector<std::string> texts;
    std::vector<const char*> values;
};

Rows RowsOf(const PGresult* r) {
    Rows rows;
    const int count = PQntuples(r);
    const int columns = PQnfields(r);
    for (int i = 0; i < count; ++i) {
        Rows::Row row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(r, i, c))
                row.emplace_back(std::nullopt);
            else
                row.emplace_back(std::string(PQgetvalue(r, i, c), static_cast<size_t>(PQgetlength(r, i, c))));
        }
        rows.Add(std::move(row));
    }
    return rows;
}

}  // namespace

Rows PostgresConnection::Query(const std::string& sql, const std::vector<SqlValue>& params) {
    EnsureConnected();
    const std::string& name = Prepare(sql);
    const BoundValues bound(params);
    Result r(PQexecPrepared(m_conn, name.c_str(), bound.Count(), bound.values.data(), nullptr, nullptr, 0));
    if (!Succeeded(r.get()))
        Fail("query failed", r.get());
    return RowsOf(r.get());
}

std::vector<Rows> PostgresConnection::QueryAll(const std::vector<Statement>& statements) {
    return Pipeline(statements, false);
}

void PostgresConnection::WithCommit(Statement statement) {
    // Outside a transaction there is no commit to wait for.
    if (!m_inTransaction) {
        Query(statement.sql, statement.params);
        return;
    }
    m_withCommit.push_back(std::move(statement));
}

std::vector<Rows> PostgresConnection::Pipeline(const std::vector<Statement>& statements, bool commit) {
    EnsureConnected();
    std::vector<const std::string*> names;
    for (const Statement& s : statements)
        names.push_back(&Prepare(s.sql));
    std::vector<BoundValues> bound;
    bound.reserve(statements.size());
    for (const Statement& s : statements)
        bound.emplace_back(s.params);
    if (!PQenterPipelineMode(m_conn))
        Fail("pipeline failed", nullptr);
    bool sent = true;
    for (size_t i = 0; i < statements.size() && sent; ++i)
        sent = PQsendQueryPrepared(m_conn, names[i]->c_str(), bound[i].Count(), bound[i].values.data(), nullptr,
                                   nullptr, 0) == 1;
    if (sent && commit)
        sent = PQsendQueryParams(m_conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    sent = sent && PQpipelineSync(m_conn) == 1;
    // Every answer is read up to the sync, also after a statement failed
    // (those after it come back aborted), so the connection stays usable.
    std::vector<Rows> out;
    Result failed;
    const size_t expected = statements.size() + (commit ? 1 : 0);
    size_t answered = 0;
    while (sent) {
        Result r(PQgetResult(m_conn));
        if (!r) {
            if (PQstatus(m_conn) != CONNECTION_OK)
                break;
            ++answered;  // the end of one statement's answer
            continue;
        }
        const auto status = PQresultStatus(r.get());
        if (status == PGRES_PIPELINE_SYNC)
            break;
        if (status == PGRES_PIPELINE_ABORTED)
            continue;
        if (!Succeeded(r.get())) {
            if (!failed)
                failed = std::move(r);
            continue;
        }
        if (answered < statements.size())
            out.push_back(RowsOf(r.get()));
    }
    // Leaving needs every answer read; a connection that cannot is dropped.
    if (!PQexitPipelineMode(m_conn)) {
        while (Result rest{PQgetResult(m_conn)})
            ;
        if (!PQexitPipelineMode(m_conn)) {
            PQfinish(m_conn);
            m_conn = nullptr;
            m_statements.clear();
            throw DatabaseUnavailable("PostgreSQL pipeline did not end");
        }
    }
    if (failed)
        Fail(commit ? "commit failed" : "query failed", failed.get());
    if (!sent || answered < expected || out.size() < statements.size())
        Fail(commit ? "commit failed" : "query failed", nullptr);
    return out;
}

void PostgresConnection::ExecScript(const std::string& sql) {
    EnsureConnected();
    Result r(PQexec(m_conn, sql.c_str()));
    if (!Succeeded(r.get()))
        Fail("script failed", r.get());
}

void PostgresConnection::BeginWrite() {
    ExecScript("BEGIN");
    m_inTransaction = true;
}

void PostgresConnection::Commit() {
    // Still inside: a connection lost now must fail the commit (its outcome
    // unknown, so not acknowledged) rather than reconnect and "commit"
    // nothing on a fresh session.
    if (m_withCommit.empty()) {
        ExecScript("COMMIT");
    } else {
        std::vector<Statement> last;
        last.swap(m_withCommit);
        Pipeline(last, true);
    }
    m_inTransaction = false;
}

void PostgresConnection::Rollback() {
    m_inTransaction = false;
    m_withCommit.clear();
    // Nothing to roll back on a connection that is gone: the server did.
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return;
    ExecScript("ROLLBACK");
}

}  // namespace devserver
