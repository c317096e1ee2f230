// Random draws, transforms, settings and the log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Random.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/store/DataFolder.h"
#include "tests/support/EngineTest.h"

using namespace quorvel::engine;

namespace {

// Pins four core services to exact results: seeded random draws, parent and child transforms,
// layered settings and the log's capture. The tests share nothing but the fixture, whose dataDir
// holds the settings.json that two of them write. Those two write the file first and then call
// Settings::Reload, so that the reads after it see the new content.
class BasicsTest : public testsupport::EngineTest {};

TEST_F(BasicsTest, RandomIsSeedableAndHonoursItsRanges) {
    Random::InitState(7);
    std::vector<float> first;
    for (int i = 0; i < 5; ++i) first.push_back(Random::Range(-10.0f, 10.0f));
    // Seeding with the same number must restart the sequence, so the five floats are compared
    // exactly and need no tolerance.
    Random::InitState(7);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Random::Range(-10.0f, 10.0f), first[i]);

    std::set<int> ints;
    // With 2000 draws over six values, the chance that one of them never comes up is about 6 *
    // (5/6)^2000, which is practically nil.
    for (int i = 0; i < 2000; ++i) {
        int v = Random::Range(0, 6);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 6) << "the upper end is excluded";
        ints.insert(v);
    }
    EXPECT_EQ(ints.size(), 6u);
    // Equal ends leave nothing to draw from, and the call then gives back that end.
    EXPECT_EQ(Random::Range(3, 3), 3);

    // Both ends of a float range are reachable: over 2^24+1 equally likely
    // steps, a long run hits values within one step of each end.
    float lo = 1, hi = 0;
    // About 30 of the 3,000,000 draws should fall below 1e-5 and as many above 1 - 1e-5, so the
    // two checks after the loop do not hang on luck.
    for (int i = 0; i < 3000000; ++i) {
        float v = Random::Range(0.0f, 1.0f);
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, 1e-5f);
    EXPECT_GT(hi, 1 - 1e-5f);
}

TEST_F(BasicsTest, TransformsComposeThroughTheHierarchy) {
    GameObject* parent = GameObject::Create("p");
    parent->transform().localPosition = {10, 0, 0};
    parent->transform().SetLocalEulerAngles({0, 90, 0});
    parent->transform().localScale = {2, 2, 2};
    GameObject* child = GameObject::Create("c", parent);
    child->transform().localPosition = {0, 0, 1};
    Vector3 w = child->transform().position();
    // Yaw 90 turns +z into +x; scaled by 2; offset by the parent.
    EXPECT_NEAR(w.x, 12, 1e-4);
    EXPECT_NEAR(w.y, 0, 1e-4);
    EXPECT_NEAR(w.z, 0, 1e-4);
    // Setting a world position works back to a local one: the parent has height 0 and scale 2, and
    // yaw leaves y alone, so world y 4 becomes local y 2.
    child->transform().SetPosition({10, 4, 0});
    EXPECT_NEAR(child->transform().localPosition.y, 2, 1e-4);
    EXPECT_NEAR(child->transform().position().y, 4, 1e-4);

    Vector3 e = Quaternion::Euler({30, 45, 60}).EulerAngles();
    EXPECT_NEAR(e.x, 30, 1e-3);
    EXPECT_NEAR(e.y, 45, 1e-3);
    EXPECT_NEAR(e.z, 60, 1e-3);
    // Angles are read back in the range from 0 to 360, so a yaw of -90 returns as 270.
    EXPECT_NEAR(Quaternion::Euler({0, -90, 0}).EulerAngles().y, 270, 1e-3);
}

TEST_F(BasicsTest, SettingsComeFromEnvironmentThenProcessThenFile) {
    ASSERT_TRUE(DataFolder::WriteFileAtomic(dataDir + "/settings.json",
                                R"({"page_url":"http://file/","retries":3})"));
    Settings::Reload();
    EXPECT_EQ(Settings::Get("page_url"), "http://file/");
    EXPECT_EQ(Settings::GetNumber("retries", 0), 3);
    EXPECT_EQ(Settings::Get("missing", "dflt"), "dflt");
    Settings::Set("page_url", "http://process/");
    EXPECT_EQ(Settings::Get("page_url"), "http://process/");
    ::setenv("QUORVEL_PAGE_URL", "http://env/", 1);
    // The variable was set with no Reload in between, so Get has to look at the environment
    // itself. It is unset right after, as it would otherwise outlast this test in the process and
    // override page_url.
    EXPECT_EQ(Settings::Get("page_url"), "http://env/");
    ::unsetenv("QUORVEL_PAGE_URL");
    EXPECT_EQ(Settings::EnvName("cdn_url"), "QUORVEL_CDN_URL");
}

TEST_F(BasicsTest, ABrokenSettingsFileIsReportedAndIgnored) {
    ASSERT_TRUE(DataFolder::WriteFileAtomic(dataDir + "/settings.json", "{not json"));
    Settings::Reload();
    LogCapture log;
    // A file that does not parse counts as holding no keys, so the caller's default comes back.
    EXPECT_EQ(Settings::Get("page_url", "x"), "x");
    EXPECT_TRUE(log.Contains("not valid JSON"));
}

TEST_F(BasicsTest, LogPassesTextsExactlyByLevel) {
    LogCapture log;
    Log::Error("Quorvel Error: you should call Quorvel.QuorvelBase.Init();");
    Log::Warning("w");
    // The percent signs must come out as written: the text is a message and not a format, and
    // there are no arguments to fill it.
    Log::Info("i %s %d");
    EXPECT_EQ(log.Texts(LogLevel::Error),
              std::vector<std::string>{"Quorvel Error: you should call Quorvel.QuorvelBase.Init();"});
    EXPECT_EQ(log.Texts(LogLevel::Warning), std::vector<std::string>{"w"});
    EXPECT_EQ(log.Texts(LogLevel::Info), std::vector<std::string>{"i %s %d"});
}

}  // namespace
