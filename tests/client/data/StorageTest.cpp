// The cloud storage through the client's start-up, against a content server
// and a backend on 127.0.0.1 with a manual clock: the ready callback, the
// throttle windows, the version discipline, smart objects and models.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorvel/client/core/MainController.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/client/data/Storage.h"
#include "quorvel/client/http/Settings.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/Prefs.h"
#include "quorvel/engine/web/ScriptedWebView.h"
#include "tests/client/data/ContentServer.h"

using namespace quorvel;

namespace {

// A smart object as a game would declare one.
struct HeroData : BaseData {
    // Starts at -5, a value the first-run document does not hold, so a test can tell a version
    // that was read from one that was never set.
    int version = -5;
    int gold = 0;
    // The write-back depends on SetDirty; assigning gold directly would change the object without
    // marking it for saving.
    void SetGold(int g) {
        gold = g;
        SetDirty();
    }
    template <typename J>
    friend void to_json(J& j, const HeroData& h) {
        j = J{{"version", h.version}, {"gold", h.gold}};
    }
    template <typename J>
    friend void from_json(const J& j, HeroData& h) {
        // Missing members keep their defaults, but a member of the wrong type still throws: gold
        // given as a string makes get_to fail, which the test of unreadable texts uses.
        if (j.contains("version")) j.at("version").get_to(h.version);
        if (j.contains("gold")) j.at("gold").get_to(h.gold);
    }
};

// Models of the demo game's built-in "bombs" dictionary.
struct BombModel : BaseModel {
    // Has to equal the dictionary's name, since ParseDictionary is given only the type. It also
    // appears in the log line about duplicate ids.
    static constexpr const char* TYPE_NAME = "bombs";
    int seconds = 0;
    template <typename J>
    friend void from_json(const J& j, BombModel& m) {
        // The cast selects the overload for the base part. Without it the call would choose this
        // same function and recurse without end.
        from_json(j, static_cast<BaseModel&>(m));
        if (j.contains("seconds")) j.at("seconds").get_to(m.seconds);
    }
};
// Stands for a model type that does not match, so a lookup by a valid id can still fail on the
// type.
struct OtherModel : BaseModel {};

// A derived storage, as a game with models would write one.
struct GameStorage : Storage {
    // Every call parses the dictionary and registers its models again; the duplicate check relies
    // on that.
    static std::optional<ParseWrapper<BombModel>> Bombs() { return ParseDictionary<BombModel>(); }
};

class StorageTest : public testsupport::ContentTest {
protected:
    void TearDown() override {
        backend.Stop();  // its handler reads members that go before it does
        testsupport::ContentTest::TearDown();
    }

    // No access token is stored here, so saves are answered with NoAccessToken until a test sets
    // one. Tests about throttling need no backend reply, while the version test sets a token
    // first.
    void SetUp() override {
        ContentTest::SetUp();
        quorvel::engine::Settings::Set("page_url", "http://127.0.0.1:9/page");
        quorvel::engine::Settings::Set("api_url", backend.Url());
        quorvel::engine::ScriptedWebView::Install();
        backend.SetHandler([this](const httplib::Request& req, httplib::Response& res) {
            if (req.method == "POST") {
                versionsSent.push_back(req.get_header_value("data-version"));
                // Status and answers are read anew for each request, so a test changes the next
                // reply just by assigning the members.
                res.status = saveStatus;
                res.set_content(saveAnswer, "application/json");
            } else {
                res.set_content(loadAnswer, "application/json");
            }
        });
    }

    /// Starts the client for game `gameId` and runs until it is ready.
    void StartReady(const std::string& gameId = "g1") {
        auto config = std::make_shared<Config>();
        config->GameId = gameId;
        config->PublicKey = "k1";
        config->OnReadyCallback = [this](const InitializedResponseData& r) {
            // A counter rather than a flag, so that a test can notice a second ready call.
            ++readyCalls;
            readySuccess = r.success;
        };
        MainController::Init(config);
        ASSERT_TRUE(RunUntil([&] { return readyCalls > 0; }));
    }

    bool HasBackend() const { return QuorvelSystem::GetAPI() != nullptr; }

    /// One save, run until its reply; the reply's error code (0 on success).
    int SaveAndWait(const std::string& collection, const std::string& key, bool ignoreVersion = false) {
        std::optional<int> code;
        Storage::Save(collection, key, "v", [&](const ResponseData& r) {
            // A failed reply that carries no error is reported as Unknown instead of reading an
            // empty error.
            code = r.success ? 0 : static_cast<int>(r.error ? r.error->code : Errors::Unknown);
        }, ignoreVersion);
        EXPECT_TRUE(RunUntil([&] { return code.has_value(); }, 1));
        // -99 means that no reply came within the wait, which the expectation above has then
        // already reported.
        return code.value_or(-99);
    }

    /// The reply code of a save that is answered at once (refused on the
    /// device), or none when it went to the backend.
    std::optional<int> ImmediateSaveCode(const std::string& collection, const std::string& key) {
        // No frame is run here, so the optional is filled only if Storage answers during the call
        // itself.
        std::optional<int> code;
        Storage::Save(collection, key, 1, [&](const ResponseData& r) {
            code = r.error ? static_cast<int>(r.error->code) : 0;
            if (r.error && r.error->code == Errors::StorageRequestsMadeTooOften) message = r.error->message;
        });
        return code;
    }
    std::optional<int> ImmediateLoadCode(const std::string& collection, const std::string& key) {
        std::optional<int> code;
        Storage::Load(collection, key, [&](const LoadResponseData& r) { code = r.error ? static_cast<int>(r.error->code) : 0; });
        return code;
    }

    testsupport::LoopbackServer backend;
    std::vector<std::string> versionsSent;
    int saveStatus = 200;
    std::string saveAnswer = R"({"version": 7})";
    std::string loadAnswer = "[]";
    int readyCalls = 0;
    bool readySuccess = false;
    std::string message;
};

TEST_F(StorageTest, BecomesReadyWhenTheLoaderHasFinished) {
    // The version in this list leads to the file name: items with version 1 is fetched as
    // items_v1.json.
    cdn.Put("/entities/g1/versions.json", R"({"dictionaries":[{"name":"items","version":1}]})");
    cdn.Put("/entities/g1/items_v1.json", R"({"list":[]})");
    auto config = std::make_shared<Config>();
    config->GameId = "g1";
    config->PublicKey = "k1";
    config->OnReadyCallback = [this](const InitializedResponseData& r) {
        ++readyCalls;
        readySuccess = r.success;
        EXPECT_EQ(Storage::GetRawDictionary("items"), R"({"list":[]})") << "the dictionaries are in place first";
    };
    MainController::Init(config);
    // No frame has run since Init, so the loader cannot have finished; both the flag and the
    // dictionary must still be unset.
    EXPECT_FALSE(Storage::Initialized());
    EXPECT_FALSE(Storage::GetRawDictionary("items"));
    ASSERT_TRUE(RunUntil([&] { return readyCalls > 0; }));
    EXPECT_TRUE(Storage::Initialized());
    EXPECT_TRUE(readySuccess);
    // Keeps the client running after it became ready, to show that the callback does not fire
    // again.
    RunFor(3);
    EXPECT_EQ(readyCalls, 1);
}

TEST_F(StorageTest, BecomesReadyOfflineWithTheBuiltInDictionaries) {
    // Nothing listens on a closed port, so the content server cannot be reached. This has to be
    // set before the client starts loading, and the game id has to be one with built-in
    // dictionaries.
    quorvel::engine::Settings::Set("cdn_url", "http://127.0.0.1:" + std::to_string(testsupport::LoopbackServer::ClosedPort()));
    StartReady("314ee562-5aa2-44ae-941c-04bd2c2e3c15");
    EXPECT_TRUE(readySuccess);
    EXPECT_TRUE(Storage::GetRawDictionary("bombs"));
}

TEST_F(StorageTest, ThrottleWindowsPerDirectionAndSlotCountFromTheLastAdmittedRequest) {
    StartReady();
    // The checks for an admitted request only exclude this code. An empty result passes, and so
    // does another error such as NoAccessToken, because throttling is decided before either.
    const int refused = static_cast<int>(Errors::StorageRequestsMadeTooOften);
    // t = 0: admitted (whatever the backend then says).
    EXPECT_NE(ImmediateSaveCode("c", "k"), refused);
    clock->Advance(10);
    EXPECT_EQ(ImmediateSaveCode("c", "k"), refused);  // refused at 10 s: does not move the window
    EXPECT_EQ(message, Storage::THROTTLE_MESSAGE);
    EXPECT_NE(ImmediateLoadCode("c", "k"), refused) << "loads have their own window";
    EXPECT_NE(ImmediateSaveCode("c", "other"), refused) << "each key has its own window";
    EXPECT_NE(ImmediateLoadCode("c", ""), refused) << "a load without a key has a slot of its own";
    clock->Advance(9.9);
    EXPECT_EQ(ImmediateSaveCode("c", "k"), refused);  // 19.9 s
    clock->Advance(0.1);
    // Measured from the save at 0 s this is exactly 20 s, so it is admitted. Had the refused
    // attempts at 10 s or 19.9 s moved the window, it would be refused.
    EXPECT_NE(ImmediateSaveCode("c", "k"), refused);  // 20 s after the first
    // The load of this slot was admitted at 10 s, so its window stays closed until 30 s, whatever
    // the saves do.
    EXPECT_EQ(ImmediateLoadCode("c", "k"), refused);  // 10 s after the load
    EXPECT_EQ(ImmediateLoadCode("c", ""), refused);
    Storage::Save("c", "k", 1);  // without a callback the refusal is silent
}

TEST_F(StorageTest, ASaveRefusedByTheBackendClientStillStartsTheWindow) {
    StartReady();
    ASSERT_TRUE(HasBackend()) << "start-up creates the backend client";
    // No stored token: the backend client answers at once with 1000.
    EXPECT_EQ(ImmediateSaveCode("c", "k"), static_cast<int>(Errors::NoAccessToken));
    clock->Advance(19);
    // After 19 s the answer changes from NoAccessToken to the throttle code, so the first save
    // opened the window although it never left the device.
    EXPECT_EQ(ImmediateSaveCode("c", "k"), static_cast<int>(Errors::StorageRequestsMadeTooOften));
}

TEST_F(StorageTest, SendsTheLastVersionLearnedForTheSlot) {
    StartReady();
    ASSERT_TRUE(HasBackend()) << "start-up creates the backend client";
    quorvel::Settings::SetAccessToken(Environment::Development, "token");
    EXPECT_EQ(SaveAndWait("c", "k"), 0);  // first save: -1, answer 7
    // Each step moves the clock 20 s, the full throttle window; otherwise the next save of the
    // slot would be refused on the device and send no version.
    clock->Advance(20);
    saveAnswer = R"({"version": 8})";
    // The known version 7 is left out of the request on purpose, yet the answer still updates the
    // slot to 8.
    EXPECT_EQ(SaveAndWait("c", "k", true), 0);  // ignoreVersion: -1, still records 8
    clock->Advance(20);
    saveStatus = 409;
    saveAnswer = R"({"error":"VersionConflict"})";
    EXPECT_NE(SaveAndWait("c", "k"), 0);  // sends 8; a failed reply keeps 8
    clock->Advance(20);
    saveStatus = 200;
    // The answer is still the conflict text, now with status 200. It has no version, so the slot
    // keeps 8.
    EXPECT_EQ(SaveAndWait("c", "k"), 0);
    EXPECT_EQ(versionsSent, (std::vector<std::string>{"-1", "-1", "8", "8"}));

    // Loads: an empty answer leaves the version; a record sets it.
    std::optional<bool> loaded;
    Storage::Load("c", "k", [&](const LoadResponseData& r) { loaded = r.success; });
    ASSERT_TRUE(RunUntil([&] { return loaded.has_value(); }, 1));
    clock->Advance(20);
    loadAnswer = R"([{"version": 11, "value": "x"}, {"version": 3, "value": "y"}])";
    loaded.reset();
    Storage::Load("c", "k", [&](const LoadResponseData& r) { loaded = r.success; });
    ASSERT_TRUE(RunUntil([&] { return loaded.has_value(); }, 1));
    EXPECT_TRUE(*loaded);
    clock->Advance(20);
    EXPECT_EQ(SaveAndWait("c", "k"), 0);
    // The answer held versions 11 and 3; the first record decides, not the last one.
    EXPECT_EQ(versionsSent.back(), "11");
}

TEST_F(StorageTest, SmartObjectKeysAndTheFirstRunDocument) {
    StartReady();
    auto doc = nlohmann::json::parse(Storage::FirstRunDocument());
    EXPECT_EQ(doc["success"], true);
    // A flat list of numbers becomes a JSON array here. The braces further down become objects
    // because each inner pair begins with a string.
    EXPECT_EQ(doc["data"]["hero"]["status"]["statuses"], nlohmann::json({60, 50, 70, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(doc["data"]["hero"]["inventory"]["item_slots"].size(), 13u);
    EXPECT_EQ(doc["data"]["hero"]["resources"]["item_slots"][0]["item_in_slot"]["count"], 2567);
    EXPECT_EQ(doc["data"]["hero"]["equipped_items"]["item_slots"][3]["type"], 8);
    EXPECT_EQ(doc["data"]["production"]["recipes"][2]["quorvel_id_model"], "252");
    EXPECT_EQ(doc["data"]["version"], 0);

    std::shared_ptr<HeroData> first;
    // With an empty key the stored name is HeroData alone, without an underscore. Nothing is
    // stored under it yet, so the object is filled from the first-run document.
    Storage::LoadSmartObject<HeroData>("", [&](const SmartObjectResponseData<HeroData>& r) {
        EXPECT_TRUE(r.success);
        first = r.data;
    });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->version, 0) << "read from the first-run document";

    auto& prefs = quorvel::engine::Prefs::Instance();
    prefs.SetString("HeroData_a", R"({"version":3,"gold":40})");
    std::shared_ptr<HeroData> a;
    Storage::LoadSmartObject<HeroData>("a", [&](const SmartObjectResponseData<HeroData>& r) { a = r.data; });
    ASSERT_TRUE(a);
    EXPECT_EQ(a->gold, 40);

    first->SetGold(5);
    a->SetGold(6);
    // Six seconds cover the five-second wait plus the next pass, so both changes are written, each
    // under its own key.
    RunFor(6, 0.1f);
    EXPECT_EQ(nlohmann::json::parse(prefs.GetString("HeroData")), nlohmann::json({{"version", 0}, {"gold", 5}}));
    EXPECT_EQ(nlohmann::json::parse(prefs.GetString("HeroData_a")), nlohmann::json({{"version", 3}, {"gold", 6}}));
}

TEST_F(StorageTest, ChangesAreWrittenBackAtMostOncePerFiveSeconds) {
    StartReady();
    auto& prefs = quorvel::engine::Prefs::Instance();
    std::shared_ptr<HeroData> hero;
    Storage::LoadSmartObject<HeroData>("w", [&](const SmartObjectResponseData<HeroData>& r) { hero = r.data; });
    ASSERT_TRUE(hero);
    // Each write shows as a change of the stored text; note when it came.
    std::vector<double> writes;
    double t = 0;  // seconds since the load
    std::string last = prefs.GetString("HeroData_w", "<none>");
    // Advances in steps of 0.1 s and looks at the stored text after each, so a write is timed to
    // within one step. The small tolerance keeps the rounding of repeated additions from running
    // one step too many. A write of identical text would go unseen, which is why each change below
    // sets a new amount of gold.
    auto runUntil = [&](double until) {
        while (t < until - 1e-9) {
            RunFrames(1, 0.1f);
            t += 0.1;
            std::string now = prefs.GetString("HeroData_w", "<none>");
            if (now != last) writes.push_back(t), last = now;
        }
    };
    hero->SetGold(1);
    runUntil(4.9);
    EXPECT_TRUE(writes.empty()) << "not within 5 seconds of the load";
    // A pass can come up to about a second after the five are over, hence 6.1 rather than 5.
    runUntil(6.1);
    ASSERT_EQ(writes.size(), 1u);
    const double firstWrite = writes[0];
    for (int i = 2; i <= 101; ++i) hero->SetGold(i);  // 100 changes right after the write
    runUntil(firstWrite + 4.9);
    EXPECT_EQ(writes.size(), 1u);
    runUntil(firstWrite + 6.1);
    ASSERT_EQ(writes.size(), 2u) << "written once, at the first pass 5 seconds after the last write";
    // The single write holds the last of the hundred values, so the changes in between are merged
    // and none of the final state is lost.
    EXPECT_EQ(nlohmann::json::parse(last)["gold"], 101);

    runUntil(t + 60);  // quiet for a minute
    const double changedAt = t;
    hero->SetGold(7);
    // The five-second wait is long over after the quiet minute, so only the gap to the next pass
    // remains: one second plus a step of 0.1.
    runUntil(t + 1.1);
    ASSERT_EQ(writes.size(), 3u) << "the first change after a quiet spell goes out at the next pass";
    EXPECT_LE(writes[2] - changedAt, 1.1);
}

TEST_F(StorageTest, TwoLoadsOfOneKeyTrackTwoObjectsAndTheLaterWriteWins) {
    StartReady();
    std::vector<std::shared_ptr<HeroData>> got;
    for (int i = 0; i < 2; ++i)
        Storage::LoadSmartObject<HeroData>("d", [&](const SmartObjectResponseData<HeroData>& r) { got.push_back(r.data); });
    ASSERT_EQ(got.size(), 2u);
    // Each load builds its own object, and changes to one are not seen by the other, although both
    // are written to HeroData_d.
    EXPECT_NE(got[0], got[1]);
    got[0]->SetGold(1);
    got[1]->SetGold(2);
    RunFor(6.5, 0.1f);
    EXPECT_EQ(nlohmann::json::parse(quorvel::engine::Prefs::Instance().GetString("HeroData_d"))["gold"], 2);
}

TEST_F(StorageTest, StoredTextsOfNullOrNotOfTheTypeReachTheCallback) {
    StartReady();
    auto& prefs = quorvel::engine::Prefs::Instance();
    prefs.SetString("HeroData_n", "null");
    std::optional<SmartObjectResponseData<HeroData>> got;
    Storage::LoadSmartObject<HeroData>("n", [&](const SmartObjectResponseData<HeroData>& r) { got = r; });
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->success);
    // The text null is valid JSON for no object, so the load succeeds without data. Callers have
    // to check the data as well as the success flag.
    EXPECT_FALSE(got->data);

    // The first text is not JSON at all. The second parses, but its gold is a string, so the
    // failure comes from converting it to HeroData.
    for (const char* bad : {"{broken", R"({"gold":"lots"})"}) {
        SCOPED_TRACE(bad);
        prefs.SetString("HeroData_b", bad);
        got.reset();
        // A new capture for each round, so the message of the first text cannot satisfy the check
        // for the second.
        quorvel::engine::LogCapture log;
        Storage::LoadSmartObject<HeroData>("b", [&](const SmartObjectResponseData<HeroData>& r) { got = r; });
        ASSERT_TRUE(got) << "a failure reaches the callback";
        EXPECT_FALSE(got->success);
        ASSERT_TRUE(got->error);
        EXPECT_EQ(got->error->code, Errors::Unknown);
        EXPECT_TRUE(log.Contains("Stored data of HeroData_b cannot be read"));
        // Runs past the write window, when a tracked object would have had its chance to replace
        // the stored text.
        RunFor(6.5, 0.1f);
        EXPECT_EQ(prefs.GetString("HeroData_b"), bad) << "nothing was tracked, so nothing is written over it";
    }
}

TEST_F(StorageTest, ModelsAreRegisteredByIdentityAndTypeChecked) {
    quorvel::engine::Settings::Set("cdn_url", "http://127.0.0.1:" + std::to_string(testsupport::LoopbackServer::ClosedPort()));
    StartReady("314ee562-5aa2-44ae-941c-04bd2c2e3c15");
    // Start-up only makes the raw dictionary available; models enter the registry when the
    // dictionary is parsed.
    EXPECT_FALSE(Storage::GetModelByQuorvelId<BombModel>("bomb-easy")) << "not registered before it is parsed";
    auto bombs = GameStorage::Bombs();
    ASSERT_TRUE(bombs);
    ASSERT_EQ(bombs->List.size(), 2u);
    auto easy = Storage::GetModelByQuorvelId<BombModel>("bomb-easy");
    ASSERT_TRUE(easy);
    EXPECT_EQ(easy->seconds, 20);
    // The id is known, but its model is a BombModel, so the lookup comes back empty rather than
    // handing out the wrong type.
    EXPECT_FALSE(Storage::GetModelByQuorvelId<OtherModel>("bomb-easy")) << "a model of another type";
    EXPECT_FALSE(Storage::GetModelByQuorvelId<BombModel>("nope"));
    EXPECT_FALSE(Storage::GetModelByQuorvelId<BombModel>(std::nullopt));

    quorvel::engine::LogCapture log;
    // Parsing again creates models whose ids are already taken. The clash is logged and the
    // registry keeps its first entry, so later lookups still agree with a model fetched earlier.
    auto again = GameStorage::Bombs();
    EXPECT_TRUE(log.Has("Model Duplicate id = bomb-easy current type =bombs"));
    EXPECT_EQ(Storage::GetModelByQuorvelId<BombModel>("bomb-easy"), easy) << "the first one stays";
}

}  // namespace
