// Tokens that end, on SQLite and PostgreSQL: a backend token and a page
// session stop working after their lifetime and then answer exactly as an
// unknown one does; a player keeps only the newest few of each kind; the
// expired ones are deleted from the table, and all of it holds across a
// restart of the service. The service's clock is moved by hand.
#include <atomic>
#include <memory>

#include "SocialFixture.h"

namespace testsupport {
namespace {

using nlohmann::json;

class TokenExpiry : public SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        RestartWith([now = now](devserver::Options& o) {
            o.limits.clock = [now] { return now->load(); };
            o.limits.tokenLifetime = std::chrono::hours(1);
            o.limits.sessionLifetime = std::chrono::hours(2);
            o.limits.liveTokensPerPlayer = 3;
        });
        ASSERT_TRUE(failure.empty()) << failure;
    }
    int64_t Rows(const std::string& sql) {
        return service->Context().db.With([&](devserver::Connection& c) { return c.Query(sql).Int(0, 0); });
    }
    // The status and body of a load with this bearer token.
    std::pair<int, std::string> LoadWith(const std::string& token) {
        auto r = ServiceFixture::Get("/v1/saves?collection=c&" + Ident(SOCIAL_GAME, SOCIAL_KEY), token);
        return r ? std::pair{r->status, r->body} : std::pair{-1, std::string()};
    }
    std::shared_ptr<std::atomic<int64_t>> now = std::make_shared<std::atomic<int64_t>>(1'800'000'000);
};

TEST_P(TokenExpiry, ABackendTokenEndsAfterItsLifetimeAndAnswersAsAnUnknownOne) {
    const std::string first = DeviceLogin("exp-dev-1", SOCIAL_GAME, SOCIAL_KEY);
    const std::string second = DeviceLogin("exp-dev-2", SOCIAL_GAME, SOCIAL_KEY);
    ASSERT_EQ(LoadWith(first).first, 200);  // known, and remembered by the cache
    *now += 1800;
    RestartService();
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_EQ(LoadWith(first).first, 200) << "tokens outlive a restart within their lifetime";
    const std::string third = DeviceLogin("exp-dev-3", SOCIAL_GAME, SOCIAL_KEY);
    *now += 1801;
    const auto unknown = LoadWith(std::string(64, 'a'));
    EXPECT_EQ(unknown.first, 401);
    for (const std::string& token : {first, second}) EXPECT_EQ(LoadWith(token), unknown);
    EXPECT_EQ(LoadWith(third).first, 200);
    // A login a minute later deletes the expired rows of every player.
    *now += 60;
    DeviceLogin("exp-dev-4", SOCIAL_GAME, SOCIAL_KEY);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tokens WHERE kind IN ('access', 'refresh')"), 4);
}

TEST_P(TokenExpiry, APlayerKeepsOnlyItsNewestTokensOfEachKind) {
    std::vector<std::string> tokens;
    for (int i = 0; i < 5; ++i) tokens.push_back(DeviceLogin("exp-many", SOCIAL_GAME, SOCIAL_KEY));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(LoadWith(tokens[i]).first, i < 2 ? 401 : 200) << i;
    std::vector<std::string> sessions;
    for (int i = 0; i < 5; ++i) sessions.push_back(Guest("exp-many", "Many"));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Get("/page/me", sessions[i]).status, i < 2 ? 401 : 200) << i;
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tokens WHERE kind = 'access'"), 3);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tokens WHERE kind = 'refresh'"), 3);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM tokens WHERE kind = 'page'"), 3);
}

TEST_P(TokenExpiry, APageSessionEndsAfterItsLifetime) {
    const std::string session = Guest("exp-page", "Pat");
    const std::string player = IdOf(session);
    ASSERT_FALSE(player.empty());
    *now += 2 * 3600 + 1;
    PageAnswer expired = Get("/page/me", session);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.body, Get("/page/me", std::string(64, 'b')).body);
    // Signing in again as at the start gives the same player a new session.
    const std::string again = Guest("exp-page", "");
    EXPECT_EQ(IdOf(again), player);
}

INSTANTIATE_TEST_SUITE_P(Backends, TokenExpiry, ::testing::ValuesIn(TEST_ON_POSTGRES), SocialBackendName);

}  // namespace
}  // namespace testsupport
