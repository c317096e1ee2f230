// Runs the service with games made for the social API's tests (one with
// the report throttle switched off, one with it set long) and talks to its
// /page/... routes as the page does.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ServiceFixture.h"

namespace testsupport {

inline constexpr const char* SOCIAL_GAME = "social-game";
inline constexpr const char* SOCIAL_KEY = "social-game-key";
inline constexpr const char* THROTTLED_GAME = "throttled-game";
inline constexpr const char* THROTTLED_KEY = "throttled-game-key";

struct PageAnswer {
    int status = 0;
    nlohmann::json body;
};

// The page's Post and Get stand in for the REST ones of ServiceFixture.
class SocialService : public ServiceFixture {
public:
    // Starts the service; on failure `skipReason` or `failure` says why.
    void Start(bool postgres);
    void Stop() { StopService(); }

    // A guest login of the page; the session token (empty on failure).
    std::string Guest(const std::string& device, const std::string& name, const std::string& game = SOCIAL_GAME,
                      const std::string& key = SOCIAL_KEY);
    PageAnswer Post(const std::string& path, const nlohmann::json& body, const std::string& token = {});
    PageAnswer Get(const std::string& path, const std::string& token = {});
    // The quorvel id of a session's player.
    std::string IdOf(const std::string& token);
};

// Each case runs on SQLite and on PostgreSQL; PostgreSQL missing is a
// skip, or a failure when CI=true.
class SocialTest : public ::testing::TestWithParam<bool>, public SocialService {
protected:
    void SetUp() override;
    void TearDown() override { Stop(); }
};

std::string SocialBackendName(const ::testing::TestParamInfo<bool>& info);

}  // namespace testsupport
