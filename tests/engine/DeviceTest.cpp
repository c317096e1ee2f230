// Device services: the app-specific id, platform posing, URL opening and
// the desktop's permission answers.
#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/Settings.h"
#include "engine/device/Device.h"
#include "engine/device/Permissions.h"
#include "engine/store/DataFolder.h"
#include "tests/support/EngineTest.h"

using namespace engine;

namespace {

class DeviceTest : public testsupport::EngineTest {};

TEST_F(DeviceTest, TheDeviceIdIsAnAppKeyedHashOfTheMachineId) {
    std::string idFile = dataDir + "/machine-id";
    DataFolder::WriteFileAtomic(idFile, "0123456789abcdef0123456789abcdef\n");
    Settings::Set("machine_id_file", idFile);
    std::string id = Device::UniqueId();
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find("0123456789abcdef"), std::string::npos) << "never the raw machine id";
    EXPECT_EQ(Device::UniqueId(), id) << "stable";
    // HMAC-SHA256(key "defusal", message the id), computed independently.
    EXPECT_EQ(id, "980b28c9dcdfae5595af84e85087a146b71e7cc72d6416377f44642526636eac");
    App::SetName("other-app");
    EXPECT_NE(Device::UniqueId(), id) << "another app sees another id";

    Settings::Set("machine_id_file", dataDir + "/none");
    EXPECT_EQ(Device::UniqueId(), "n/a");
    DataFolder::WriteFileAtomic(idFile, "  \n");
    Settings::Set("machine_id_file", idFile);
    EXPECT_EQ(Device::UniqueId(), "n/a");
}

TEST_F(DeviceTest, TheDesktopCanPoseAsAPhone) {
    EXPECT_FALSE(Device::IsMobile());
    EXPECT_EQ(Device::PlatformName(), "Linux");
    Settings::Set("pose_platform", "Android");
    EXPECT_TRUE(Device::IsMobile());
    EXPECT_EQ(Device::Platform(), DevicePlatform::Android);
    Settings::Set("pose_platform", "ios");
    EXPECT_EQ(Device::Platform(), DevicePlatform::IOS);
}

TEST_F(DeviceTest, OnlyWebAddressesAreOpened) {
    std::vector<std::string> opened;
    Device::SetUrlOpener([&](const std::string& u) {
        opened.push_back(u);
        return true;
    });
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {{"https://example.org/a?b=c", true}, {"HTTP://x.test/", true},
                 {"file:///etc/passwd", false},      {"javascript:alert(1)", false},
                 {"-n https://x", false},            {"", false}};
    for (auto& c : cases) EXPECT_EQ(Device::OpenUrl(c.url), c.opens) << c.url;
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(DeviceTest, PermissionsAreAnsweredOnALaterFrameFromTheSetting) {
    std::vector<std::pair<std::string, int>> answers;
    Permissions::Request("android.permission.WRITE_EXTERNAL_STORAGE",
                         [&](const std::string& p, int r) { answers.push_back({p, r}); });
    EXPECT_TRUE(answers.empty());
    RunFrames(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second, Permissions::GRANTED);
    Settings::Set("permission_result", "-4");
    Permissions::Request("p", [&](const std::string& p, int r) { answers.push_back({p, r}); });
    RunFrames(1);
    EXPECT_EQ(answers.back(), (std::pair<std::string, int>{"p", -4}));
}

}  // namespace
