// PostgreSQL back end: statements are prepared on first use and run with
// text parameters, so no value ever becomes part of the SQL text.
#include "server/db/PostgresConnection.h"

#include <libpq-fe.h>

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

}  // namespace

PostgresConnection::PostgresConnection(const std::string& url) {
    m_conn = PQconnectdb(url.c_str());
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        // The message names host and port, never the password.
        std::string message = m_conn ? PQerrorMessage(m_conn) : "out of memory";
        PQfinish(m_conn);
        m_conn = nullptr;
        throw DatabaseError("cannot connect to PostgreSQL: " + message);
    }
    Result r(PQexec(m_conn, "SET client_min_messages TO warning"));
}

PostgresConnection::~PostgresConnection() {
    PQfinish(m_conn);
}

void PostgresConnection::EnsureConnected() {
    if (PQstatus(m_conn) == CONNECTION_OK)
        return;
    // Reconnecting inside a transaction would run its remaining statements
    // outside it.
    if (m_inTransaction)
        throw DatabaseError("PostgreSQL connection lost inside a transaction");
    PQreset(m_conn);
    m_statements.clear();
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw DatabaseError(std::string("PostgreSQL connection lost: ") + PQerrorMessage(m_conn));
}

const std::string& PostgresConnection::Prepare(const std::string& sql) {
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second;
    std::string name = "qv" + std::to_string(m_statements.size() + 1);
    Result r(PQprepare(m_conn, name.c_str(), sql.c_str(), 0, nullptr));
    if (!Succeeded(r.get()))
        throw DatabaseError(std::string("prepare failed: ") + PQerrorMessage(m_conn));
    return m_statements.emplace(sql, std::move(name)).first->second;
}

Rows PostgresConnection::Query(const std::string& sql, const std::vector<SqlValue>& params) {
    EnsureConnected();
    const std::string& name = Prepare(sql);
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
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
    Result r(PQexecPrepared(m_conn, name.c_str(), static_cast<int>(params.size()), values.data(),
                            nullptr, nullptr, 0));
    if (!Succeeded(r.get())) {
        std::string message = r ? PQresultErrorMessage(r.get()) : PQerrorMessage(m_conn);
        throw DatabaseError("query failed: " + message);
    }
    Rows rows;
    const int count = PQntuples(r.get());
    const int columns = PQnfields(r.get());
    for (int i = 0; i < count; ++i) {
        Rows::Row row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(r.get(), i, c))
                row.emplace_back(std::nullopt);
            else
                row.emplace_back(std::string(PQgetvalue(r.get(), i, c),
                                             static_cast<size_t>(PQgetlength(r.get(), i, c))));
        }
        rows.Add(std::move(row));
    }
    return rows;
}

void PostgresConnection::ExecScript(const std::string& sql) {
    EnsureConnected();
    Result r(PQexec(m_conn, sql.c_str()));
    if (!Succeeded(r.get()))
        throw DatabaseError(std::string("script failed: ") + PQerrorMessage(m_conn));
}

void PostgresConnection::BeginWrite() {
    ExecScript("BEGIN");
    m_inTransaction = true;
}

void PostgresConnection::Commit() {
    m_inTransaction = false;
    ExecScript("COMMIT");
}

void PostgresConnection::Rollback() {
    m_inTransaction = false;
    ExecScript("ROLLBACK");
}

}  // namespace devserver
