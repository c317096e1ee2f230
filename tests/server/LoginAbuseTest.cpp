// Password guessing over HTTP, on SQLite and PostgreSQL: failed name logins
// back off per name (the backend and the page share the count) and per
// address, with 429 and Retry-After; a success clears the name's count;
// concurrent password hashes stay within the memory budget. The service's
// clock is moved by hand, so no case waits for a lock to end.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "ServiceFixture.h"
#include "server/store/Crypto.h"

namespace testsupport {
namespace {

using nlohmann::json;

json NameLogin(const std::string& name, const std::string& password) {
    return {{"name", name}, {"password", password}, {"env", 2}, {"game_id", GAME}, {"public_key", KEY},
            {"platform", 8}};
}

class LoginAbuse : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        RestartWith([now = now](devserver::Options& o) { o.limits.clock = [now] { return now->load(); }; });
        ASSERT_TRUE(failure.empty()) << failure;
    }
    int Login(const std::string& name, const std::string& password, std::string* retryAfter = nullptr) {
        auto r = Post("/v1/auth/name", NameLogin(name, password));
        if (!r) return -1;
        if (retryAfter) *retryAfter = r->get_header_value("Retry-After");
        return r->status;
    }
    std::shared_ptr<std::atomic<int64_t>> now = std::make_shared<std::atomic<int64_t>>(1'800'000'000);
};

TEST_P(LoginAbuse, WrongPasswordsBackOffPerNameAndASuccessClearsTheCount) {
    ASSERT_EQ(Login("alice", "right"), 200);
    ASSERT_EQ(Login("bob", "bobs"), 200);
    const int free = devserver::Accounts::NameRules().failuresToLock;  // the last of them locks
    for (int i = 0; i < free; ++i) ASSERT_EQ(Login("alice", "guess" + std::to_string(i)), 401) << i;
    std::string retry;
    // Locked now, even for the right password, and no hash is spent on it.
    EXPECT_EQ(Login("alice", "right", &retry), 429);
    EXPECT_EQ(retry, "1");
    // The page's sign-in shares the count.
    auto page = Post("/page/auth/credentials",
                     {{"game_id", GAME}, {"public_key", KEY}, {"login", "alice"}, {"password", "right"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 429);
    EXPECT_FALSE(page->get_header_value("Retry-After").empty());
    EXPECT_EQ(Login("bob", "bobs"), 200) << "another name is not held back";

    // Each failure after the lock doubles it.
    *now += 1;
    EXPECT_EQ(Login("alice", "guess-again"), 401);
    EXPECT_EQ(Login("alice", "right", &retry), 429);
    EXPECT_EQ(retry, "2");
    *now += 2;
    EXPECT_EQ(Login("alice", "right"), 200);
    // The success started the count again: as many free failures as at first.
    for (int i = 0; i < free; ++i) EXPECT_EQ(Login("alice", "wrong" + std::to_string(i)), 401) << i;
    EXPECT_EQ(Login("alice", "right"), 429);
}

TEST_P(LoginAbuse, GuessesSpreadOverManyNamesBackOffPerAddress) {
    const int perAddress = devserver::Accounts::AddressRules().failuresToLock;
    const int perName = devserver::Accounts::NameRules().failuresToLock - 1;
    int failures = 0;
    for (int n = 0; failures < perAddress; ++n) {
        const std::string name = "victim" + std::to_string(n);
        ASSERT_EQ(Login(name, "set-by-owner"), 200);
        for (int i = 0; i < perName && failures < perAddress; ++i, ++failures)
            ASSERT_EQ(Login(name, "guess"), 401) << name;
    }
    std::string retry;
    EXPECT_EQ(Login("victim0", "set-by-owner", &retry), 429);
    EXPECT_EQ(retry, "1");
    *now += 1;
    EXPECT_EQ(Login("victim0", "set-by-owner"), 200);
}

// Behind a balancer on this machine every peer is the balancer: the
// address it forwards is the one that counts, and only its last entry.
TEST_P(LoginAbuse, BehindALocalBalancerTheForwardedAddressIsTheOneThrottled) {
    const int perAddress = devserver::Accounts::AddressRules().failuresToLock;
    auto from = [&](const std::string& forwarded, const std::string& name, const std::string& password) {
        auto r = Post("/v1/auth/name", NameLogin(name, password), {}, {{"X-Forwarded-For", forwarded}});
        return r ? r->status : -1;
    };
    for (int i = 0; i < perAddress; ++i) {
        const std::string name = "spread" + std::to_string(i);
        ASSERT_EQ(from("203.0.113.7", name, "own"), 200);
        // A forged first entry does not move the count off the real one.
        ASSERT_EQ(from("198.51.100." + std::to_string(i) + ", 203.0.113.7", name, "guess"), 401);
    }
    EXPECT_EQ(from("203.0.113.7", "spread0", "own"), 429);
    EXPECT_EQ(from("203.0.113.8", "spread0", "own"), 200) << "another client is not held back";
}

// Many logins at once with a budget of two hashes: no more than two run at
// a time, and every login is still answered.
TEST_P(LoginAbuse, ConcurrentHashesStayWithinTheMemoryBudget) {
    RestartWith([](devserver::Options& o) {
        o.limits.hashMemoryBytes = 2 * devserver::crypto::HashMemoryBytes();
        o.threads = 16;
    });
    ASSERT_TRUE(failure.empty()) << failure;
    const int port = service->Port();
    std::atomic<int> ok{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 12; ++i)
        clients.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(60);
            auto r = c.Post("/v1/auth/name", NameLogin("crowd" + std::to_string(i), "pw").dump(), "application/json");
            if (r && r->status == 200) ++ok;
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(ok, 12);
    auto& hashing = service->Context().accounts.Hashing();
    EXPECT_LE(hashing.PeakInUse(), 2 * devserver::crypto::HashMemoryBytes());
    EXPECT_EQ(hashing.PeakInUse(), 2 * devserver::crypto::HashMemoryBytes()) << "the budget was used whole";
}

INSTANTIATE_TEST_SUITE_P(Backends, LoginAbuse, ::testing::ValuesIn(TEST_BACKENDS), BackendName);

}  // namespace
}  // namespace testsupport
