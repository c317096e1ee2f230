// Request connections leave WAL checkpoints to the pool's checkpointer; the
// data must still reach the database file.
#include "ServiceFixture.h"

namespace testsupport {
namespace {

TEST(SqliteCheckpoint, WritesReachTheDatabaseFile) {
    ServiceFixture f;
    f.StartService(Backend::Sqlite);
    ASSERT_TRUE(f.service) << f.failure;
    const std::string token = f.DeviceLogin("dev-1");
    for (int i = 0; i < 4; ++i) {
        auto r = f.Save(token, "big", std::to_string(i), std::string(300 * 1000, 'x'), "-1");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
    }
    f.service->Context().db.Checkpoint();
    const auto file = f.dir / "data" / "devserver.sqlite3";
    EXPECT_GT(std::filesystem::file_size(file), 1200u * 1000u);
    f.StopService();
}

}  // namespace
}  // namespace testsupport
