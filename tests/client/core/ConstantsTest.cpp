// Base addresses: settings with environment overrides, the local service by
// default, and one form whether or not a trailing "/" was written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "quorvel/client/core/Constants.h"
#include "quorvel/engine/core/Settings.h"

using quorvel::GeneralConstants;

TEST(ConstantsTest, BaseAddressesComeFromSettingsWithoutTrailingSlash) {
    EXPECT_EQ(GeneralConstants::REMOTE_URL(), "http://127.0.0.1:8787");
    quorvel::engine::Settings::Set("page_url", "http://page.test:9/social/");
    quorvel::engine::Settings::Set("api_url", "http://api.test//");
    EXPECT_EQ(GeneralConstants::REMOTE_URL(), "http://page.test:9/social");
    EXPECT_EQ(GeneralConstants::API_URL(), "http://api.test");
    ::setenv("QUORVEL_CDN_URL", "http://cdn.test/", 1);
    EXPECT_EQ(GeneralConstants::CDN_URL(), "http://cdn.test");
    ::unsetenv("QUORVEL_CDN_URL");
}
