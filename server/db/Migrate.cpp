// Applies pending schema steps and records them in schema_migrations.
#include <ctime>
#include <set>

#include "server/db/Migration.h"

namespace devserver {

int Migrate(Database& db, const std::vector<Migration>& migrations) {
    const bool postgres = db.GetDialect() == Dialect::Postgres;
    db.With([&](Connection& c) {
        c.ExecScript(
            "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT "
            "NOT NULL, "
            "applied_at BIGINT NOT NULL)");
    });
    int applied = 0;
    for (const Migration& m : migrations) {
        const bool done = db.Transaction([&](Connection& c) {
            // Serialises concurrent starts; SQLite already holds its write lock.
            if (postgres)
                c.Query("SELECT pg_advisory_xact_lock(7411)");
            if (!c.Query("SELECT 1 FROM schema_migrations WHERE version = $1", {int64_t{m.version}})
                     .Empty())
                return true;
            c.ExecScript(postgres && !m.postgres.empty() ? m.postgres : m.sqlite);
            c.Query("INSERT INTO schema_migrations (version, name, applied_at) VALUES ($1, $2, $3)",
                    {int64_t{m.version}, m.name, static_cast<int64_t>(std::time(nullptr))});
            return false;
        });
        if (!done)
            ++applied;
    }
    return applied;
}

}  // namespace devserver
