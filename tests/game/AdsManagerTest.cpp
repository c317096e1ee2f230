// Adverts between games: the advert manager on the game flow's object, the
// platform's advert id, requests only on phones (about half of the returns
// to the title), and the warning only for an advert that failed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "game/AdsManager.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/device/HouseAdvertClient.h"
#include "tests/game/GameFixture.h"

using namespace defusal;
using gametest::GameTest;

namespace {

/// An advert network that records what it was asked and lets the test
/// decide how each advert ends.
class RecordingAdverts : public quorvel::engine::AdvertClient {
public:
    void AddListener(quorvel::engine::AdvertListener* l) override { listeners.push_back(l); }
    void RemoveListener(quorvel::engine::AdvertListener* l) override { std::erase(listeners, l); }
    void Initialize(const std::string& id, bool test) override {
        gameIds.push_back(id);
        testModes.push_back(test);
    }
    void Show() override { ++shows; }
    void finish(quorvel::engine::ShowResult r) {
        for (auto* l : std::vector(listeners))
            l->OnAdvertFinished("video", r);
    }
    std::vector<quorvel::engine::AdvertListener*> listeners;
    std::vector<std::string> gameIds;
    std::vector<bool> testModes;
    int shows = 0;
};

class AdsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        auto client = std::make_unique<RecordingAdverts>();
        adverts = client.get();
        quorvel::engine::AdvertClient::Install(std::move(client));
        storeProfile("Ann", 300);
    }

    /// One game that misses its first cut, from the title tap back to the title.
    void playAndReturnToTitle() {
        ASSERT_EQ(game()->state, 0);
        tapFrame();
        pliers()->pliersTStep = 0;
        game()->cutPosition = 15;  // z 0 is outside the zone
        tapFrame();
        while (game()->state != 3)
            RunFrames(1, 0.02f);
        tapFrame();
        ASSERT_EQ(game()->state, 0);
    }

    RecordingAdverts* adverts = nullptr;
};

}  // namespace

TEST_F(AdsTest, TheManagerSitsBesideTheGameFlowAndStartsTheClientWithThePlatformsId) {
    struct Case {
        const char* pose;
        std::string expected;
    } cases[] = {
        {"", AdsManager::DEFAULT_GAME_ID},
        {"android", AdsManager::DEFAULT_GAME_ID_ANDROID},
        {"ios", AdsManager::DEFAULT_GAME_ID_IOS},
    };
    for (const Case& c : cases) {
        quorvel::engine::Settings::Set("pose_platform", c.pose);
        adverts->gameIds.clear();
        openGame();
        auto* ads = game()->gameObject().GetComponent<AdsManager>();
        ASSERT_NE(ads, nullptr) << "the scene builder puts the manager on the main camera";
        EXPECT_EQ(ads->placementID_rewardedVideo, "rewardedVideo");
        EXPECT_EQ(ads->placementID_video, "video");
        EXPECT_EQ(adverts->gameIds, std::vector<std::string>{c.expected}) << c.pose;
        EXPECT_EQ(adverts->testModes.back(), false);
        // A new scene load registers the new manager and drops the old one.
        EXPECT_EQ(adverts->listeners.size(), 1u) << c.pose;
    }
    EXPECT_EQ(std::string(AdsManager::DEFAULT_GAME_ID).size(), 36u);
    EXPECT_NE(std::string(AdsManager::DEFAULT_GAME_ID_ANDROID), AdsManager::DEFAULT_GAME_ID_IOS);
}

TEST_F(AdsTest, TheIdsAreSettings) {
    quorvel::engine::Settings::Set("pose_platform", "android");
    quorvel::engine::Settings::Set("advert_game_id_android", "7654321");
    openGame();
    EXPECT_EQ(adverts->gameIds, std::vector<std::string>{"7654321"});
}

TEST_F(AdsTest, TheDesktopNeverRequestsAnAdvert) {
    openGame();
    for (int i = 0; i < 20; ++i)
        playAndReturnToTitle();
    EXPECT_EQ(adverts->shows, 0);
    EXPECT_EQ(adverts->gameIds.size(), 1u) << "the client is still started";
}

TEST_F(AdsTest, PosingAsAPhoneAboutHalfOfTheReturnsToTheTitleRequestOne) {
    quorvel::engine::Settings::Set("pose_platform", "android");
    openGame();
    constexpr int GAMES = 60;
    int before = 0, showsAtReturn = 0;
    for (int i = 0; i < GAMES; ++i) {
        before = adverts->shows;
        playAndReturnToTitle();
        int asked = adverts->shows - before;
        ASSERT_LE(asked, 1) << "at most one advert per return";
        showsAtReturn += asked;
    }
    EXPECT_EQ(adverts->shows, showsAtReturn) << "adverts come only at the return to the title";
    // Each return shows one with probability 1/2: 60 games fall in 15..45
    // with a chance far above 99.99 %.
    EXPECT_GE(adverts->shows, 15);
    EXPECT_LE(adverts->shows, 45);
}

TEST_F(AdsTest, OnlyAFailedAdvertIsReported) {
    openGame();
    struct Case {
        quorvel::engine::ShowResult result;
        bool warned;
    } cases[] = {
        {quorvel::engine::ShowResult::Failed, true},
        {quorvel::engine::ShowResult::Skipped, false},
        {quorvel::engine::ShowResult::Finished, false},
    };
    for (const Case& c : cases) {
        quorvel::engine::LogCapture log;
        adverts->finish(c.result);
        EXPECT_EQ(log.Has("The ad did not finish due to an error."), c.warned)
            << static_cast<int>(c.result);
        if (!c.warned) {
            EXPECT_TRUE(log.Lines().empty());
        }
    }
}

// The house advert as the app installs it, posing as a phone: its card is
// shown, a skip ends it quietly, a card that cannot be loaded ends it with
// the warning.
TEST_F(GameTest, TheHouseAdvertBetweenGamesSkipsQuietlyAndWarnsWhenItsCardIsMissing) {
    quorvel::engine::Settings::Set("pose_platform", "ios");
    auto client = std::make_unique<quorvel::engine::HouseAdvertClient>();
    quorvel::engine::HouseAdvertClient* house = client.get();
    quorvel::engine::AdvertClient::Install(std::move(client));
    storeProfile("Ann", 300);
    openGame();
    ASSERT_TRUE(house->initialized());
    EXPECT_EQ(house->gameId(), AdsManager::DEFAULT_GAME_ID_IOS);

    {
        quorvel::engine::LogCapture log;
        game()->gameObject().GetComponent<AdsManager>()->showAdvertisment();
        ASSERT_NE(house->card(), nullptr);
        RunFor(2.5, 0.02f);
        house->Skip();
        RunFrames(1);
        EXPECT_EQ(house->card(), nullptr);
        EXPECT_FALSE(log.Has("The ad did not finish due to an error."));
    }
    {
        ::setenv("QUORVEL_RESOURCES", (dataDir + "/nothing-here").c_str(), 1);
        quorvel::engine::LogCapture log;
        game()->gameObject().GetComponent<AdsManager>()->showAdvertisment();
        EXPECT_EQ(house->card(), nullptr);
        EXPECT_TRUE(log.Has("The ad did not finish due to an error."));
    }
}
