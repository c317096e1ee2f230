// The schema history: applied once, recorded, and skipped on the next start.
#include "ServiceFixture.h"
#include "server/db/Migration.h"

namespace testsupport {
namespace {

using Migrations = BackendTest;

TEST_P(Migrations, ApplyOnceAndRecordEveryStep) {
    devserver::Database& db = service->Context().db;
    EXPECT_EQ(devserver::Migrate(db, devserver::AllMigrations()),
              0);  // the service applied them already
    auto rows = db.With([](devserver::Connection& c) {
        return c.Query("SELECT version FROM schema_migrations ORDER BY version");
    });
    ASSERT_EQ(rows.Size(), devserver::AllMigrations().size());
    for (size_t i = 0; i < rows.Size(); ++i)
        EXPECT_EQ(rows.Int(i, 0), devserver::AllMigrations()[i].version);

    // A new step is applied exactly once; a failing one leaves no trace.
    std::vector<devserver::Migration> more = devserver::AllMigrations();
    more.push_back(
        {1000, "extra table", "CREATE TABLE extra_for_test (id INTEGER PRIMARY KEY);", ""});
    EXPECT_EQ(devserver::Migrate(db, more), 1);
    EXPECT_EQ(devserver::Migrate(db, more), 0);
    more.push_back({1001, "broken", "CREATE TABLE broken_one (id INTEGER); CREATE TABLE (", ""});
    EXPECT_THROW(devserver::Migrate(db, more), devserver::DatabaseError);
    auto broken = db.With([](devserver::Connection& c) {
        return c.Query("SELECT COUNT(*) FROM schema_migrations WHERE version = 1001");
    });
    EXPECT_EQ(broken.Int(0, 0), 0);
    EXPECT_THROW(
        db.With([](devserver::Connection& c) { return c.Query("SELECT * FROM broken_one"); }),
        devserver::DatabaseError);
}

INSTANTIATE_TEST_SUITE_P(Backends, Migrations,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace testsupport
