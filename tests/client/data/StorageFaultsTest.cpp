// Storage faults that lost or mixed up data: the keyless slot of a whole
// collection load, a smart object whose text cannot be written, different
// types that shared one preferences key, and a save sent again after a
// restart whose refusal vanished.
#include <gtest/gtest.h>

#include <map>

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

// A smart object whose serialiser fails while `failing` is set.
struct Fragile : BaseData {
    // Static, so a test can make objects fail that Storage created itself. The flag outlives a
    // test, so a test that sets it has to clear it again.
    static inline bool failing = false;
    int n = 0;
    void Set(int v) {
        n = v;
        SetDirty();
    }
    template <typename J>
    friend void to_json(J& j, const Fragile& f) {
        if (failing)
            throw std::runtime_error("disk says no");
        j = J{{"n", f.n}};
    }
    template <typename J>
    friend void from_json(const J& j, Fragile& f) {
        // A document without n leaves the 0 in place; at() alone would throw for it.
        if (j.contains("n"))
            j.at("n").get_to(f.n);
    }
};

struct Gem {};
struct Shard {};
template <typename T>
struct Box {};
// A stored record with one number, for the types below that share a name.
struct Counted : BaseData {
    int n = 0;
    int Get() const { return n; }
    template <typename J>
    friend void to_json(J& j, const Counted& c) {
        j = J{{"n", c.n}};
    }
    template <typename J>
    friend void from_json(const J& j, Counted& c) {
        if (j.contains("n"))
            j.at("n").get_to(c.n);
    }
};
// Outer::HeroData, the two empty HeroData types and Game::HeroData end in the same last name part.
// Only the two derived from Counted are loaded as records; the empty ones just need a name to be
// asked for.
struct Outer {
    struct HeroData : Counted {};
};
struct HeroData {};
namespace inner {
struct HeroData {};
}  // namespace inner
}  // namespace
namespace Game {
struct HeroData : Counted {};
}  // namespace Game
namespace {

class StorageFaultsTest : public testsupport::ContentTest {
protected:
    // The handler uses the mutex and the answer members, which are declared after backend and so
    // destroyed before it. Stopping the server first keeps a late request from touching them.
    void TearDown() override {
        backend.Stop();
        testsupport::ContentTest::TearDown();
    }

    void SetUp() override {
        ContentTest::SetUp();
        quorvel::engine::Settings::Set("page_url", "http://127.0.0.1:9/page");
        quorvel::engine::Settings::Set("api_url", backend.Url());
        quorvel::engine::ScriptedWebView::Install();
        // With a token stored, saves reach the backend; without one the client answers them at
        // once with NoAccessToken.
        quorvel::Settings::SetAccessToken(Environment::Development, "token");
        backend.SetHandler([this](const httplib::Request& req, httplib::Response& res) {
            // The lock covers the recorded versions and the answers, because a test can read or
            // change them while requests are being served.
            std::lock_guard<std::mutex> lock(mutex);
            if (req.method == "POST") {
                versionsSent.push_back(req.get_header_value("data-version"));
                res.status = saveStatus;
                res.set_content(saveAnswer, "application/json");
            } else {
                res.set_content(loadAnswer, "application/json");
            }
        });
    }

    void StartReady() {
        auto config = std::make_shared<Config>();
        config->GameId = "g1";
        config->PublicKey = "k1";
        config->OnReadyCallback = [this](const InitializedResponseData&) { ready = true; };
        MainController::Init(config);
        // A failed ASSERT leaves only this helper, not the calling test. The ready flag is not
        // reset, so the helper waits properly once per fixture.
        ASSERT_TRUE(RunUntil([&] { return ready; }));
    }

    int SaveAndWait(const std::string& collection, const std::string& key) {
        // The empty optional means no reply yet, which 0 could not express because it stands for
        // success. If the wait runs out, the caller gets -99.
        std::optional<int> code;
        Storage::Save(collection, key, "v", [&](const ResponseData& r) {
            code = r.success ? 0 : static_cast<int>(r.error->code);
        });
        EXPECT_TRUE(RunUntil([&] { return code.has_value(); }, 1));
        return code.value_or(-99);
    }

    // Returns a copy made under the lock, so the comparison in a test does not race with the
    // handler.
    std::vector<std::string> Sent() {
        std::lock_guard<std::mutex> lock(mutex);
        return versionsSent;
    }

    testsupport::LoopbackServer backend;
    std::mutex mutex;
    std::vector<std::string> versionsSent;
    int saveStatus = 200;
    std::string saveAnswer = R"({"version": 7})";
    std::string loadAnswer = "[]";
    bool ready = false;
};

}  // namespace

// The answer holds two records, but neither says which key it belongs to. If the load stored a
// version under the empty key, the first save would send 11 or 3. Both saves must send -1, the
// value for a slot whose version is not known.
TEST_F(StorageFaultsTest, AWholeCollectionLoadLeavesTheKeylessSlotWithoutAVersion) {
    StartReady();
    loadAnswer = R"([{"version": 11, "value": "x"}, {"version": 3, "value": "y"}])";
    std::optional<bool> loaded;
    Storage::Load("c", [&](const LoadResponseData& r) { loaded = r.success; });
    ASSERT_TRUE(RunUntil([&] { return loaded.has_value(); }, 1));
    EXPECT_TRUE(*loaded);
    EXPECT_EQ(SaveAndWait("c", ""), 0);
    EXPECT_EQ(SaveAndWait("c", "k"), 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"-1", "-1"}));
}

TEST_F(StorageFaultsTest, ASmartObjectThatCannotBeWrittenStaysChangedAndIsRetried) {
    StartReady();
    std::shared_ptr<Fragile> object;
    Storage::LoadSmartObject<Fragile>(
        "f", [&](const SmartObjectResponseData<Fragile>& r) { object = r.data; });
    // No frame has run since the load, so this also requires the callback to come before
    // LoadSmartObject returns.
    ASSERT_TRUE(object);
    auto& prefs = quorvel::engine::Prefs::Instance();
    Fragile::failing = true;
    object->Set(5);
    quorvel::engine::LogCapture log;
    // Seven seconds go past the five-second write window, so at least one write is attempted and
    // fails. The missing key shows that no partial text was stored.
    RunFor(7, 0.1f);
    EXPECT_FALSE(prefs.HasKey("Fragile_f"));
    EXPECT_TRUE(log.Contains("cannot be written"));
    Fragile::failing = false;
    // SetDirty is not called again, so the write must come from the change that is still pending.
    // The total is 9 seconds: had a failure at 5 seconds or later restarted the five-second wait,
    // the retry would come at 10 or later and be missed here.
    RunFor(2, 0.1f);
    EXPECT_EQ(prefs.GetString("Fragile_f", ""), R"({"n":5})");
}

// Box<Outer::HeroData> is the telling row: the argument contains a scope mark of its own, so
// cutting after the last one without dropping the arguments first would give HeroData> instead of
// Box.
TEST(SimpleTypeNameTest, TheNameIsTheTypesOwnWithoutNamespacesClassesOrArguments) {
    struct Case {
        std::string name;
        const char* expected;
    } cases[] = {
        {SimpleTypeName<HeroData>(), "HeroData"},
        {SimpleTypeName<inner::HeroData>(), "HeroData"},
        {SimpleTypeName<Game::HeroData>(), "HeroData"},  // a namespace in capitals is a namespace too
        {SimpleTypeName<Outer::HeroData>(), "HeroData"},
        {SimpleTypeName<Box<Gem>>(), "Box"},
        {SimpleTypeName<Box<Outer::HeroData>>(), "Box"},
        {SimpleTypeName<int>(), "int"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, c.expected);
}

TEST_F(StorageFaultsTest, ASecondTypeOfOneSimpleNameIsRefusedInsteadOfSharingItsKey) {
    StartReady();
    auto& prefs = quorvel::engine::Prefs::Instance();
    // The key is the simple type name, an underscore and the load key. Game::HeroData and
    // Outer::HeroData would therefore both use HeroData_main.
    prefs.SetString("HeroData_main", R"({"n":3})");
    std::optional<SmartObjectResponseData<Game::HeroData>> first;
    Storage::LoadSmartObject<Game::HeroData>("main", [&](const auto& r) { first = r; });
    ASSERT_TRUE(first && first->success && first->data) << "stored under the simple name";
    // A new record has n = 0, so 3 proves that the stored text was read.
    EXPECT_EQ(first->data->Get(), 3);

    quorvel::engine::LogCapture log;
    std::optional<SmartObjectResponseData<Outer::HeroData>> second;
    Storage::LoadSmartObject<Outer::HeroData>("main", [&](const auto& r) { second = r; });
    ASSERT_TRUE(second);
    // The refusal arrives through the callback as a failed reply without data, so the caller is
    // not left waiting.
    EXPECT_FALSE(second->success);
    EXPECT_FALSE(second->data);
    EXPECT_TRUE(log.Contains("Outer::HeroData")) << "the error names both types";
    EXPECT_TRUE(log.Contains("Game::HeroData"));
    // The first type keeps its name: a second load of it still works.
    std::optional<SmartObjectResponseData<Game::HeroData>> again;
    Storage::LoadSmartObject<Game::HeroData>("other", [&](const auto& r) { again = r; });
    ASSERT_TRUE(again && again->success);
}

TEST_F(StorageFaultsTest, ASaveSentAgainAfterARestartReportsItsOutcome) {
    // What the request queue of a killed run left: two saves of one slot.
    const std::string save =
        R"({"Url":")" + backend.Url() +
        R"(/v1/saves","Headers":{"Content-Type":"application/json","data-version":"4"},)"
        R"("Body":{"collection":"c","key":"k","value":"v","env":0,"platform":8}})";
    // The key ends in the game id that StartReady uses, and it has to be filled before the client
    // starts. The value is a JSON array holding the same request twice.
    quorvel::engine::Prefs::Instance().SetString("QV_API_SAVE_0_g1", "[" + save + "," + save + "]");
    std::vector<std::pair<std::string, int>> told;
    // Set before the start, because the callbacks given to the original Save calls are gone with
    // the killed process and this handler is the only one told.
    Storage::SetRestoredSaveHandler([&](const std::string& collection, const std::string& key,
                                        const SaveResponseData& r) {
        told.emplace_back(collection + "/" + key, r.success ? 0 : static_cast<int>(r.error->code));
        std::lock_guard<std::mutex> lock(mutex);
        // Runs on the first outcome, before the second save is answered, so one request gets 200
        // and the next 409.
        saveStatus = 409;  // the second one meets a version conflict
        saveAnswer = R"({"error":"VersionConflict"})";
    });
    quorvel::engine::LogCapture log;
    StartReady();
    ASSERT_TRUE(RunUntil([&] { return told.size() == 2; }, 5));
    EXPECT_EQ(told, (std::vector<std::pair<std::string, int>>{{"c/k", 0}, {"c/k", 409}}));
    EXPECT_TRUE(log.Contains("The save of c/k sent again after a restart failed: 409"));
    // The first one's version was learned like any save's.
    {
        std::lock_guard<std::mutex> lock(mutex);
        saveStatus = 200;
    }
    EXPECT_EQ(SaveAndWait("c", "k"), 0);
    // The 7 comes from the reply to the first restored save. It replaces the 4 that save was sent
    // with, and the 409 after it leaves it alone.
    EXPECT_EQ(Sent().back(), "7");
}

TEST_F(StorageFaultsTest, AClosedWebViewKeepsTheBackendRequestsThatWait) {
    StartReady();
    std::map<std::string, int> told;
    for (const char* key : {"a", "b", "c"}) {
        // A success adds 1 and a failure 100, so a final value of exactly 1 means one successful
        // reply: a repeated one would give 2, a failure followed by a success 101.
        Storage::Save("c", key, 1,
                      [&told, key](const ResponseData& r) { told[key] += r.success ? 1 : 100; });
    }
    // The web view's own close button breaks the service object; opening
    // the window again replaces it while the saves wait.
    quorvel::engine::ScriptedWebView::Last()->RequestClose();
    // One frame lets the close take effect before the window is opened again.
    RunFrames(1);
    MainController::Open();
    ASSERT_TRUE(RunUntil([&] { return told.size() == 3; }, 5));
    // All three keys have answered by now; the extra second gives a duplicate reply time to show
    // up.
    RunFor(1, 0.1f);
    EXPECT_EQ(told, (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}}));
}
