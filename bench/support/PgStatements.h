// Statements a database ran, from PostgreSQL's pg_stat_statements: loaded
// into a cluster once (a restart), created in each database measured, and
// read as the sum of calls, every statement counted (BEGIN and COMMIT too).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "server/db/Database.h"
#include "tests/server/PostgresCluster.h"

namespace benchsupport {

// Loads pg_stat_statements into `pg` (restarting it); false when it could not.
inline bool LoadStatementCounts(testsupport::PostgresCluster& pg) {
    try {
        devserver::Database::Open(pg.Url(), 1)->With([](devserver::Connection& c) {
            // BEGIN and COMMIT count too: pg_stat_statements.track_utility is on by default.
            c.ExecScript("ALTER SYSTEM SET shared_preload_libraries = 'pg_stat_statements'");
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pg_stat_statements: %s\n", e.what());
        return false;
    }
    return pg.Stop() && pg.StartAgain();
}

// Statements run in the database of `url` so far (the reading ones included);
// -1 when the counts are not there.
inline double StatementCalls(const std::string& url) {
    try {
        auto db = devserver::Database::Open(url, 1);
        return db->With([](devserver::Connection& c) {
            c.ExecScript("CREATE EXTENSION IF NOT EXISTS pg_stat_statements");
            return static_cast<double>(
                c.Query("SELECT COALESCE(SUM(calls), 0)::bigint FROM pg_stat_statements WHERE "
                        "dbid = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                        "AND query NOT LIKE '%pg_stat_statements%'")
                    .Int(0, 0));
        });
    } catch (const std::exception&) {
        return -1;
    }
}

// The `count` statements run most often in the database of `url`, each as
// "calls  text", after `ResetStatementCounts`; empty when not there.
inline std::vector<std::string> BusiestStatements(const std::string& url, int count) {
    std::vector<std::string> out;
    try {
        auto db = devserver::Database::Open(url, 1);
        db->With([&](devserver::Connection& c) {
            auto rows = c.Query(
                "SELECT calls::bigint, left(regexp_replace(query, '\\s+', ' ', 'g'), 150) FROM "
                "pg_stat_statements WHERE dbid = (SELECT oid FROM pg_database WHERE datname = "
                "current_database()) AND query NOT LIKE '%pg_stat_statements%' ORDER BY calls "
                "DESC LIMIT $1",
                {int64_t{count}});
            for (size_t i = 0; i < rows.Size(); ++i)
                out.push_back(std::to_string(rows.Int(i, 0)) + "  " + rows.Text(i, 1));
        });
    } catch (const std::exception&) {
    }
    return out;
}

// Bytes of WAL the whole PostgreSQL cluster has written so far; -1 when
// not known.
inline double WalBytes(const std::string& url) {
    try {
        return devserver::Database::Open(url, 1)->With([](devserver::Connection& c) {
            return static_cast<double>(
                c.Query("SELECT (pg_current_wal_lsn() - '0/0'::pg_lsn)::bigint").Int(0, 0));
        });
    } catch (const std::exception&) {
        return -1;
    }
}

// Sets every count of pg_stat_statements back to 0.
inline void ResetStatementCounts(const std::string& url) {
    try {
        devserver::Database::Open(url, 1)->With(
            [](devserver::Connection& c) { c.Query("SELECT pg_stat_statements_reset()"); });
    } catch (const std::exception&) {
    }
}

}  // namespace benchsupport
