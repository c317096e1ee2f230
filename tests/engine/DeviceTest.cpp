// Device services: the app-specific id, platform posing, URL opening and
// the desktop's permission answers.
#include <gtest/gtest.h>

#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/device/Device.h"
#include "quorvel/engine/device/Permissions.h"
#include "quorvel/engine/store/DataFolder.h"
#include "tests/support/EngineTest.h"

using namespace quorvel::engine;

namespace {

// Steers the device services through settings instead of real hardware: the machine id file, the
// data folder, the posed platform and the permission answer are chosen with Settings::Set before
// the call that reads them. The id tests also write the id files themselves, the address test
// swaps in an opener that only records, and the permission test has to run a frame before its
// callback fires. A setting holds until the next Set of the same key, so the order of lines within
// a test matters.
class DeviceTest : public testsupport::EngineTest {};

TEST_F(DeviceTest, TheDeviceIdIsAnAppKeyedHashOfTheMachineAndInstallIds) {
    App::SetName("defusal");
    std::string idFile = dataDir + "/machine-id";
    DataFolder::WriteFileAtomic(idFile, "0123456789abcdef0123456789abcdef\n");
    Settings::Set("machine_id_file", idFile);
    DataFolder::WriteFileAtomic(Device::InstallIdFile(), "00112233445566778899aabbccddeeff\n");
    std::string id = Device::UniqueId();
    // A SHA-256 result is 32 bytes, written as 64 hex digits.
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find("0123456789abcdef"), std::string::npos) << "never the raw machine id";
    EXPECT_EQ(id.find("0011223344"), std::string::npos) << "never the raw install id";
    EXPECT_EQ(Device::UniqueId(), id) << "stable";
    // HMAC-SHA256(key "defusal", message "<machine id>:<install id>"), computed independently.
    EXPECT_EQ(id, "0ac30650771f83073295a9dd92e0a7f3ab572a30c47f582a11a41e6d0a8b19cf");
    // The app name is the key of the hash, so changing it alone, with both id files as they were,
    // must change the result.
    App::SetName("other-app");
    EXPECT_NE(Device::UniqueId(), id) << "another app sees another id";

    Settings::Set("machine_id_file", dataDir + "/none");
    EXPECT_EQ(Device::UniqueId(), "n/a");
    // A file with nothing but white space counts like a missing one, so a blank machine id is not
    // hashed into an id that looks real.
    DataFolder::WriteFileAtomic(idFile, "  \n");
    Settings::Set("machine_id_file", idFile);
    EXPECT_EQ(Device::UniqueId(), "n/a");
}

TEST_F(DeviceTest, EachDataFolderIsAnInstallOfItsOwn) {
    std::string idFile = dataDir + "/machine-id";
    DataFolder::WriteFileAtomic(idFile, "0123456789abcdef0123456789abcdef\n");
    Settings::Set("machine_id_file", idFile);
    // The install id file lies under data_dir, so moving the folder changes the install id while
    // the machine id stays the same.
    Settings::Set("data_dir", dataDir + "/one");
    std::string one = Device::UniqueId();
    // Nothing here wrote this file: the UniqueId call above made it, and its path follows the
    // data_dir set at the moment.
    auto made = DataFolder::ReadFile(Device::InstallIdFile());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->size(), 33u) << "32 hex digits and a newline";
    EXPECT_EQ(Device::UniqueId(), one);
    Settings::Set("data_dir", dataDir + "/two");
    std::string two = Device::UniqueId();
    EXPECT_NE(two, one);
    // Going back has to read the file already there. Making a new install id on each switch would
    // change the result.
    Settings::Set("data_dir", dataDir + "/one");
    EXPECT_EQ(Device::UniqueId(), one) << "the first folder keeps its id";

    // An install id that does not read is replaced, and the new one then kept.
    for (const char* bad : {"", "xyz", "0011", "00112233445566778899AABBCCDDEEFF00"}) {
        // The bad values are empty, not hex, too short with 4 digits and too long with 34, where
        // 32 are wanted. Each overwrites the install id of folder one, which is still the current
        // data_dir.
        DataFolder::WriteFileAtomic(Device::InstallIdFile(), bad);
        std::string healed = Device::UniqueId();
        EXPECT_EQ(healed.size(), 64u) << bad;
        EXPECT_NE(healed, one) << bad;
        EXPECT_EQ(Device::UniqueId(), healed) << bad;
    }
}

TEST_F(DeviceTest, TheDesktopCanPoseAsAPhone) {
    EXPECT_FALSE(Device::IsMobile());
    EXPECT_EQ(Device::PlatformName(), "Linux");
    Settings::Set("pose_platform", "Android");
    EXPECT_TRUE(Device::IsMobile());
    EXPECT_EQ(Device::Platform(), DevicePlatform::Android);
    // The lower-case spelling is accepted for this platform.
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
    // Refused addresses must not reach the opener at all, so it hears just the two that open.
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(DeviceTest, PermissionsAreAnsweredOnALaterFrameFromTheSetting) {
    std::vector<std::pair<std::string, int>> answers;
    Permissions::Request("android.permission.WRITE_EXTERNAL_STORAGE",
                         [&](const std::string& p, int r) { answers.push_back({p, r}); });
    // The callback does not run inside Request, so a caller can finish its own work before the
    // answer comes.
    EXPECT_TRUE(answers.empty());
    RunFrames(1);
    ASSERT_EQ(answers.size(), 1u);
    // Without a permission_result setting the answer is a grant.
    EXPECT_EQ(answers[0].second, Permissions::GRANTED);
    // The setting is text, and its number is handed to the callback as it is, even when negative.
    Settings::Set("permission_result", "-4");
    Permissions::Request("p", [&](const std::string& p, int r) { answers.push_back({p, r}); });
    RunFrames(1);
    EXPECT_EQ(answers.back(), (std::pair<std::string, int>{"p", -4}));
}

}  // namespace
