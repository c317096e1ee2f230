// Request connections leave WAL checkpoints to the pool's checkpointer; the
// data must still reach the database file, and the WAL must not grow
// without end while writers never pause.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <stdlib.h>

#include "ServiceFixture.h"
#include "server/db/Database.h"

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

// The salts in the WAL's header: SQLite writes new ones each time it starts
// the WAL over from its beginning.
std::string WalSalts(const std::string& wal) {
    std::ifstream in(wal, std::ios::binary);
    char salts[8] = {};
    in.seekg(16);
    if (!in.read(salts, sizeof salts))
        return {};
    return std::string(salts, sizeof salts);
}

// Writers that never pause used to keep the checkpoint from ever catching
// up: the WAL never started over and grew by everything written. It must
// start over again and again, and every last write must be there when the
// database is opened again.
TEST(SqliteCheckpoint, TheWalStartsOverWhileWritersNeverPause) {
    char pattern[] = "/tmp/qvwal-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    const std::string file = (dir / "wal.sqlite3").string();
    constexpr int WRITERS = 4, KEYS = 16;
    constexpr size_t VALUE_BYTES = 32 * 1024;
    // Checkpoints come every 250 ms.
    constexpr auto WRITING = std::chrono::milliseconds(2500);
    std::vector<std::map<std::string, std::string>> last(WRITERS);  // by writer, by key
    std::set<std::string> salts;
    uint64_t written = 0;
    uintmax_t largest = 0;
    {
        auto db = devserver::Database::Open(file, WRITERS);
        db->With([](devserver::Connection& c) {
            c.ExecScript("CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT NOT NULL)");
        });
        std::atomic<uint64_t> bytes{0};
        std::atomic<bool> stop{false}, failed{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < WRITERS; ++w)
            writers.emplace_back([&, w] {
                for (int i = 0; !stop && !failed; ++i) {
                    const std::string key = std::to_string(w) + "/" + std::to_string(i % KEYS);
                    std::string value(VALUE_BYTES, static_cast<char>('a' + (i + w) % 26));
                    value += "#" + std::to_string(i);
                    try {
                        db->Transaction([&](devserver::Connection& c) {
                            c.Query(
                                "INSERT INTO kv (k, v) VALUES ($1, $2) ON CONFLICT (k) DO "
                                "UPDATE SET v = excluded.v",
                                {key, value});
                        });
                    } catch (const std::exception&) {
                        failed = true;
                        break;
                    }
                    last[static_cast<size_t>(w)][key] = value;
                    bytes += value.size();
                }
            });
        const auto until = std::chrono::steady_clock::now() + WRITING;
        while (std::chrono::steady_clock::now() < until && !failed) {
            std::error_code ec;
            largest = std::max(largest, std::filesystem::file_size(file + "-wal", ec));
            if (const std::string now = WalSalts(file + "-wal"); !now.empty())
                salts.insert(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        stop = true;
        for (auto& t : writers)
            t.join();
        ASSERT_FALSE(failed) << "a write failed";
        written = bytes.load();
    }
    EXPECT_GE(salts.size(), 4u) << "the WAL started over " << salts.size() - 1 << " times; it "
                                << "grew to " << largest << " bytes of " << written << " written";

    auto db = devserver::Database::Open(file, 1);
    for (int w = 0; w < WRITERS; ++w)
        for (const auto& [key, value] : last[static_cast<size_t>(w)]) {
            const devserver::Rows rows = db->With([&](devserver::Connection& c) {
                return c.Query("SELECT v FROM kv WHERE k = $1", {key});
            });
            ASSERT_EQ(rows.Size(), 1u) << key;
            EXPECT_EQ(rows.Text(0, 0), value) << key;
        }
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace testsupport
