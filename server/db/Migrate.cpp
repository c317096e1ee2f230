// Applies pending schema steps and records them in schema_migrations.
#include <ctime>

#include "server/db/Migration.h"

namespace devserver {
namespace {

// Key of the advisory lock that serialises the migrations of services
// starting at once on one PostgreSQL database.
constexpr int64_t MIGRATION_LOCK = 7411;

}  // namespace

int Migrate(Database& db, const std::vector<Migration>& migrations) {
    const bool postgres = db.GetDialect() == Dialect::Postgres;
    return db.With([&](Connection& c) {
        // The lock comes before anything else, the bookkeeping table too:
        // two services creating it at once collide inside PostgreSQL's
        // catalogue even with IF NOT EXISTS. SQLite serialises through its
        // write lock inside each transaction below.
        if (postgres)
            c.Query("SELECT pg_advisory_lock($1)", {MIGRATION_LOCK});
        struct Unlock {
            Connection& c;
            bool postgres;
            ~Unlock() {
                if (!postgres)
                    return;
                try {
                    c.Query("SELECT pg_advisory_unlock($1)", {MIGRATION_LOCK});
                } catch (...) {
                    // A lost connection took the lock with it.
                }
            }
        } unlock{c, postgres};
        c.ExecScript(
            "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT "
            "NOT NULL, applied_at BIGINT NOT NULL)");
        int applied = 0;
        for (const Migration& m : migrations) {
            c.BeginWrite();
            try {
                if (!c.Query("SELECT 1 FROM schema_migrations WHERE version = $1",
                             {int64_t{m.version}})
                         .Empty()) {
                    c.Commit();
                    continue;
                }
                c.ExecScript(postgres && !m.postgres.empty() ? m.postgres : m.sqlite);
                c.Query(
                    "INSERT INTO schema_migrations (version, name, applied_at) VALUES ($1, $2, $3)",
                    {int64_t{m.version}, m.name, static_cast<int64_t>(std::time(nullptr))});
                c.Commit();
                ++applied;
            } catch (...) {
                try {
                    c.Rollback();
                } catch (...) {
                }
                throw;
            }
        }
        return applied;
    });
}

}  // namespace devserver
