// Payments through the started client against a loopback backend: the
// product cache on the manual clock, the purchase flow on every adapter and
// the restore of completed and pending purchases.
#include <gtest/gtest.h>

#include "quorvel/client/core/MainController.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/client/http/Settings.h"
#include "quorvel/client/payments/AndroidGooglePlay.h"
#include "quorvel/client/payments/ClaimJournal.h"
#include "quorvel/client/payments/IOSAppStore.h"
#include "quorvel/client/payments/Payments.h"
#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/FilePrefs.h"
#include "quorvel/engine/store/Prefs.h"
#include "quorvel/engine/web/ScriptedWebView.h"
#include "tests/client/http/BackendTest.h"

namespace {

using quorvel::Payments;
using quorvel::PurchaseProductResponseData;
using quorvel::PurchaseStatusFilter;

// Starts the whole client against a loopback server whose handler, Backend(), plays the payment
// service. The handler runs on the server's thread and reads the status and list members below
// under the mutex, so a test that changes them while payment requests may be running has to take
// it as well. A test prepares stored data or those members, calls StartClient(), pumps frames
// until the callbacks it expects have come, and compares Wire() with the expected requests. A few
// more frames after the last callback bring out surplus requests or calls.
class PaymentsTest : public testsupport::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        quorvel::engine::Settings::Set("page_url", "http://127.0.0.1:9/page");
        // The dictionary loader fetches from here, so its requests reach the same server and have
        // to be filtered out in Wire().
        quorvel::engine::Settings::Set("cdn_url", server.Url());
        quorvel::engine::ScriptedWebView::Install();
        quorvel::Settings::SetAccessToken(config.Environment, "tok");
        server.SetHandler(
            [this](const httplib::Request& req, httplib::Response& res) { Backend(req, res); });
    }

    // Left to each test instead of SetUp(), because some must first write saved requests or open
    // claims for the client to find. The config is copied so that the platform set here does not
    // change the fixture's own.
    void StartClient(quorvel::Platform platform = quorvel::Platform::AndroidGooglePlay) {
        auto c = std::make_shared<quorvel::Config>(config);
        c->Platform = platform;
        quorvel::MainController::Init(c);
    }

    // The backend side of payments; what it answers is set per test.
    void Backend(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex);
        if (req.path == "/v1.1/payments/products") {
            res.status = productsStatus;
            res.body = productsStatus == 200 ? products : "products down";
        } else if (req.path == "/v1/payments/purchases") {
            const std::string status = req.get_param_value("status");
            // 2 selects the completed list, 3 the claimed one, and any other value, such as 1 or
            // 0, the pending one.
            res.body = status == "2" ? completedList : status == "3" ? claimedList : pendingList;
            if (purchasesStatus != 200) {
                res.status = purchasesStatus;
                res.body = "purchases down";
            }
        } else if (req.path == "/v1/payments/all/complete") {
            // Completing answers with a new id, 100 above the one sent, so order 3 becomes 103 and
            // a claim made with the old id would show.
            int64_t id = nlohmann::json::parse(req.body)["qv_order_id"];
            res.body = R"({"id":)" + std::to_string(id + 100) + "}";
        } else if (req.path == "/v1/payments/all/claim") {
            // The product id is built from the order id, 4 giving p4, which tells a claim's answer
            // apart from an entry of the claimed list.
            int64_t id = nlohmann::json::parse(req.body)["qv_order_id"];
            res.body = R"({"product_id":"p)" + std::to_string(id) + R"("})";
            if (claimAnswerLost) {  // committed here, but the answer never arrives
                res.status = 502;
                res.body = "gateway lost the answer";
            }
        } else {
            res.status = 404;
        }
    }

    /// Backend requests seen, as "path?query" or "path body".
    std::vector<std::string> Wire() {
        std::vector<std::string> out;
        for (auto& r : server.Seen()) {
            if (!r.path.starts_with("/v1"))
                continue;  // the dictionary loader's
            // A GET is cut at the first ampersand, which leaves the first parameter:
            // "/v1/payments/purchases?status=2&env=2" becomes "/v1/payments/purchases?status=2".
            // Without an ampersand find() returns npos and the whole target is kept.
            out.push_back(r.method == "GET" ? r.target.substr(0, r.target.find('&'))
                                            : r.path + " " + r.body);
        }
        return out;
    }

    void SetProductsStatus(int s) {
        std::lock_guard<std::mutex> lock(mutex);
        productsStatus = s;
    }

    std::mutex mutex;
    int productsStatus = 200;
    int purchasesStatus = 200;
    std::string products =
        R"([{"base_id":"gems","item_id":"store.gems","name":"Gems","price":0.99},)"
        R"({"base_id":"coins","item_id":"store.coins","name":"Coins","price":1.5}])";
    bool claimAnswerLost = false;
    std::string completedList = "[]";
    std::string pendingList = "[]";
    std::string claimedList = "[]";
};

TEST_F(PaymentsTest, ProductListIsCachedForSixtySeconds) {
    StartClient();
    // Pointers and not copies, because the check further down is that the cache hands out the same
    // object. They are read only while that list is still the cached one.
    std::vector<const quorvel::ProductsResponseData*> answers;
    auto keep = [&](const quorvel::ProductsResponseData& r) { answers.push_back(&r); };
    Payments::GetProducts(keep);
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 1; }));
    ASSERT_TRUE(answers[0]->success);
    ASSERT_EQ(answers[0]->Products().size(), 2u);
    EXPECT_EQ(answers[0]->Products()[0].PlatformProductId(), "store.gems");
    EXPECT_FLOAT_EQ(answers[0]->Products()[1].Price(), 1.5f);

    clock->Advance(10);
    Payments::GetProducts(keep);  // from the cache, at once
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], answers[0]);  // the very same answer object
    // 10 and 50 make exactly 60 seconds, which still counts as fresh; only beyond that is the list
    // asked for again.
    clock->Advance(50);
    Payments::GetProducts(keep);
    EXPECT_EQ(answers.size(), 3u);
    EXPECT_EQ(Wire().size(), 1u);

    clock->Advance(1);  // 61 s after the list
    Payments::GetProducts(keep);
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 4; }));
    EXPECT_EQ(Wire(), (std::vector<std::string>{"/v1.1/payments/products?env=2",
                                                "/v1.1/payments/products?env=2"}));
}

TEST_F(PaymentsTest, FailedListIsHandedOnAndTheNextCallAsksAgain) {
    StartClient();
    int answers = 0;
    bool lastSuccess = true;
    auto keep = [&](const quorvel::ProductsResponseData& r) {
        ++answers;
        lastSuccess = r.success;
    };
    Payments::GetProducts(keep);
    ASSERT_TRUE(PumpUntil([&] { return answers == 1; }));
    // Makes the first list too old, so the next call has to go to the backend and meet the
    // failure.
    clock->Advance(61);
    SetProductsStatus(503);
    Payments::GetProducts(keep);
    ASSERT_TRUE(PumpUntil([&] { return answers == 2; }));
    EXPECT_FALSE(lastSuccess);

    // The stale cache is not handed out: a failure did not refresh it.
    SetProductsStatus(200);
    Payments::GetProducts(keep);
    ASSERT_TRUE(PumpUntil([&] { return answers == 3; }));
    EXPECT_TRUE(lastSuccess);
    EXPECT_EQ(Wire().size(), 3u);
}

TEST_F(PaymentsTest, PurchaseOfAnUnknownIdAnswersNoSuchProduct) {
    StartClient();
    std::optional<PurchaseProductResponseData> got;
    // A store id, not a backend id.
    Payments::PurchaseProduct("store.gems", [&](const PurchaseProductResponseData& r) { got = r; });
    // The list is fetched and holds an entry with that item_id, but products are looked up by
    // base_id, so nothing matches.
    ASSERT_TRUE(PumpUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(got->success);
    EXPECT_EQ(static_cast<int>(got->error->code), 1002);
    EXPECT_EQ(got->error->message, "No such product with Id: store.gems");
    EXPECT_EQ(got->ProductId(), "store.gems");
}

TEST_F(PaymentsTest, PurchaseWhenTheListFailsCarriesItsError) {
    StartClient();
    SetProductsStatus(500);
    std::optional<PurchaseProductResponseData> got;
    Payments::PurchaseProduct("gems", [&](const PurchaseProductResponseData& r) { got = r; });
    ASSERT_TRUE(PumpUntil([&] { return got.has_value(); }));
    // The backend's status and body become the purchase's error unchanged, and the id that was
    // asked for is still filled in, so the caller can tell which purchase failed.
    EXPECT_FALSE(got->success);
    EXPECT_EQ(static_cast<int>(got->error->code), 500);
    EXPECT_EQ(got->error->message, "products down");
    EXPECT_EQ(got->ProductId(), "gems");
}

class PurchaseOnPlatform : public PaymentsTest,
                           public ::testing::WithParamInterface<quorvel::Platform> {};

TEST_P(PurchaseOnPlatform, StorePurchaseIsNotImplementedAndNothingFollows) {
    quorvel::engine::LogCapture log;
    StartClient(GetParam());
    std::optional<PurchaseProductResponseData> got;
    // "gems" is in the product list, so the purchase gets past the lookup and the answer comes
    // from the platform's adapter.
    Payments::PurchaseProduct("gems", [&](const PurchaseProductResponseData& r) { got = r; });
    ASSERT_TRUE(PumpUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(got->success);
    EXPECT_EQ(static_cast<int>(got->error->code), 1);
    EXPECT_EQ(got->error->message, "purchaseProduct isn't implemented for this platform");
    EXPECT_EQ(got->ProductId(), "gems");
    EXPECT_TRUE(log.Has("purchaseProduct isn't implemented for this platform"));
    RunFrames(5);
    EXPECT_EQ(Wire(), (std::vector<std::string>{"/v1.1/payments/products?env=2"}));
}

INSTANTIATE_TEST_SUITE_P(Adapters, PurchaseOnPlatform,
                         ::testing::Values(quorvel::Platform::AndroidGooglePlay,
                                           quorvel::Platform::IosAppStore,
                                           quorvel::Platform::Facebook));

TEST_F(PaymentsTest, AdapterFollowsThePlatformAndIsTheProcessWideInstance) {
    StartClient(quorvel::Platform::AndroidGooglePlay);
    auto adapter = quorvel::QuorvelSystem::GetSocialPlatform();
    ASSERT_NE(dynamic_cast<quorvel::AndroidGooglePlay*>(adapter.get()), nullptr);
    // Compared by address: AndroidInstance() must return the adapter the system is already using,
    // not a second one.
    EXPECT_EQ(quorvel::AndroidGooglePlay::AndroidInstance().get(), adapter.get());
    // No iOS adapter was made at start-up: one is made when asked for.
    auto ios = quorvel::IOSAppStore::IOSInstance();
    ASSERT_NE(ios, nullptr);
    EXPECT_EQ(quorvel::IOSAppStore::IOSInstance(), ios);

    auto other = quorvel::DefaultSocial::CreateSocialPlatform(quorvel::Platform::Vkontakte);
    EXPECT_EQ(dynamic_cast<quorvel::DefaultStorePlatform*>(other.get()), nullptr);
    EXPECT_NE(
        dynamic_cast<quorvel::IOSAppStore*>(
            quorvel::DefaultSocial::CreateSocialPlatform(quorvel::Platform::IosAppStore).get()),
        nullptr);
}

TEST_F(PaymentsTest, PurchaseListAskedByStatus) {
    StartClient();
    std::optional<quorvel::PurchasesResponseData> got;
    completedList = R"([{"id":5,"order_id":"GPA.1","status":2}])";
    Payments::GetPurchases(PurchaseStatusFilter::All,
                           [&](const quorvel::PurchasesResponseData& r) { got = r; });
    ASSERT_TRUE(PumpUntil([&] { return got.has_value(); }));
    auto seen = server.Seen();
    auto it = std::find_if(seen.begin(), seen.end(),
                           [](auto& r) { return r.path == "/v1/payments/purchases"; });
    ASSERT_NE(it, seen.end());
    // Checked in full because Wire() drops all but the first parameter; the filter All travels as
    // status 0.
    EXPECT_EQ(it->target,
              "/v1/payments/purchases?status=0&env=2&platform=8&game_id=game1&public_key=pk1");
    EXPECT_EQ(it->Header("Authorization"), "Bearer tok");
}

TEST_F(PaymentsTest, RestoreClaimsCompletedThenCompletesAndClaimsPending) {
    StartClient();
    completedList = R"([{"id":1,"status":2},{"id":2,"status":2}])";
    pendingList = R"([{"id":3,"status":1}])";
    std::vector<std::string> claimed;
    Payments::RestorePurchases([&](const PurchaseProductResponseData& r) {
        EXPECT_TRUE(r.success);
        claimed.push_back(r.ProductId());
    });
    ASSERT_TRUE(PumpUntil([&] { return claimed.size() == 3; }));
    RunFrames(5);
    EXPECT_EQ(claimed, (std::vector<std::string>{"p1", "p2", "p103"}));
    // One step at a time: claims for 1 and 2, then the pending list, then order 3 completed, whose
    // answer 103 is what gets claimed and comes back as p103. No claimed list is asked for, since
    // no claim was open on file.
    EXPECT_EQ(Wire(), (std::vector<std::string>{
                          "/v1/payments/purchases?status=2",
                          R"(/v1/payments/all/claim {"qv_order_id":1,"env":2,"platform":8})",
                          R"(/v1/payments/all/claim {"qv_order_id":2,"env":2,"platform":8})",
                          "/v1/payments/purchases?status=1",
                          R"(/v1/payments/all/complete {"qv_order_id":3,"env":2,"platform":8})",
                          R"(/v1/payments/all/claim {"qv_order_id":103,"env":2,"platform":8})",
                      }));
}

// A claim can commit at the backend while its answer is lost. The purchase
// stays on file until it reached the game: the next restore (in this process
// or the next) finds it among the claimed purchases and hands it over once,
// with its purchase id, so that a game can grant once per id.
TEST_F(PaymentsTest, AClaimWhoseAnswerWasLostReachesTheGameAtTheNextRestore) {
    StartClient();
    claimAnswerLost = true;
    completedList = R"([{"id":4,"status":2}])";
    std::vector<PurchaseProductResponseData> got;
    auto keep = [&](const PurchaseProductResponseData& r) { got.push_back(r); };
    Payments::RestorePurchases(keep);
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 1; }));
    EXPECT_FALSE(got[0].success);
    // The failed answer still carries the purchase id, so the game can recognise the purchase when
    // it comes again.
    EXPECT_EQ(got[0].PurchaseId(), 4);
    EXPECT_EQ(quorvel::engine::FilePrefs::Instance().GetString(quorvel::ClaimJournal::KEY), "4");
    // Lets the rest of the first restore finish; a request of it arriving later would see the
    // changed lists and be counted with the second restore's.
    ASSERT_TRUE(Drain());

    {
        // Held in a block of its own: the handler needs the same mutex, and pumping for its answer
        // while holding it would wait in vain.
        std::lock_guard<std::mutex> lock(mutex);
        claimAnswerLost = false;
        completedList = "[]";
        // Purchase 4 has moved from completed to claimed, as after a committed claim. Purchase 3
        // is claimed too but has no entry on file, so it must not be handed over.
        claimedList = R"([{"id":3,"product_id":"gems","status":3},)"
                      R"({"id":4,"product_id":"coins","status":3}])";
    }
    server.ClearSeen();
    Payments::RestorePurchases(keep);
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 2; }));
    ASSERT_TRUE(Drain());
    RunFrames(5);
    ASSERT_EQ(got.size(), 2u) << "purchase 3 was claimed by nobody waiting here";
    EXPECT_TRUE(got[1].success);
    // The name comes from the claimed list; "p4" would mean that a second claim had been sent.
    EXPECT_EQ(got[1].ProductId(), "coins");
    EXPECT_EQ(got[1].PurchaseId(), 4);
    EXPECT_FALSE(quorvel::engine::FilePrefs::Instance().HasKey(quorvel::ClaimJournal::KEY));
    EXPECT_EQ(Wire(), (std::vector<std::string>{"/v1/payments/purchases?status=3",
                                                "/v1/payments/purchases?status=2",
                                                "/v1/payments/purchases?status=1"}));

    // Handed over once: the next restore does not ask for claimed purchases.
    server.ClearSeen();
    Payments::RestorePurchases(keep);
    ASSERT_TRUE(PumpUntil([&] { return Wire().size() == 2; }));
    RunFrames(5);
    EXPECT_EQ(got.size(), 2u);
}

// Claims left on file by a killed process: one committed, one never arrived
// (still completed, claimed again), one the backend does not have (dropped).
TEST_F(PaymentsTest, ClaimsOnFileFromAnEarlierProcessAreSettledByOneRestore) {
    // Four entries, four ways out: 7 is in the claimed list and is handed over, 8 is still
    // completed and is claimed again, x9 is not a number and is skipped, and 11 is in none of the
    // lists and is dropped.
    quorvel::engine::FilePrefs::Instance().SetString(quorvel::ClaimJournal::KEY, "7,8,x9,11");
    ASSERT_TRUE(quorvel::engine::FilePrefs::Instance().Flush());
    claimedList = R"([{"id":7,"product_id":"gems","status":3}])";
    completedList = R"([{"id":8,"status":2}])";
    StartClient();
    std::vector<std::pair<std::string, int64_t>> got;
    Payments::RestorePurchases([&](const PurchaseProductResponseData& r) {
        EXPECT_TRUE(r.success);
        got.emplace_back(r.ProductId(), r.PurchaseId());
    });
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 2; }));
    ASSERT_TRUE(Drain());
    RunFrames(5);
    // Claims already committed come first: 7 carries the name from the list, 8 the one from its
    // claim answer.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int64_t>>{{"gems", 7}, {"p8", 8}}));
    // 11 must go too, or a later restore would ask for the claimed list in vain.
    EXPECT_FALSE(quorvel::engine::FilePrefs::Instance().HasKey(quorvel::ClaimJournal::KEY));
}

TEST_F(PaymentsTest, RestoreWithNothingToDoNeverCallsBack) {
    StartClient();
    int calls = 0;
    Payments::RestorePurchases([&](const PurchaseProductResponseData&) { ++calls; });
    ASSERT_TRUE(PumpUntil([&] { return Wire().size() == 2; }));
    RunFrames(10);
    // A caller gets no sign that the restore has ended, so the callback cannot be used to wait for
    // it.
    EXPECT_EQ(calls, 0);
}

TEST_F(PaymentsTest, RestoreReportsAFailedCompletedListOnce) {
    StartClient();
    purchasesStatus = 502;
    std::vector<PurchaseProductResponseData> got;
    // A failed list is reported through the same callback as a purchase, so an answer need not
    // stand for one.
    Payments::RestorePurchases([&](const PurchaseProductResponseData& r) { got.push_back(r); });
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 1; }));
    RunFrames(10);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].success);
    EXPECT_EQ(static_cast<int>(got[0].error->code), 502);
    EXPECT_EQ(Wire().size(), 1u);  // the pending list is not asked for
}

TEST_F(PaymentsTest, RestoreWithoutCompletionSendsNothing) {
    StartClient();
    quorvel::engine::LogCapture log;
    // Refused before the first request: a claim sent now would have nobody to hand its purchase
    // to.
    Payments::RestorePurchases(nullptr);
    RunFrames(5);
    EXPECT_TRUE(log.Has("[Payments] You need to provide doneCallback for restorePurchases"));
    EXPECT_TRUE(Wire().empty());
}

// A payment step sent blind by the next process would reach the backend with
// nobody to hand its answer to: the steps stay out of the saved queue, and
// steps saved by an older build are not sent again. Restoring purchases
// finds them on the backend instead.
TEST_F(PaymentsTest, PaymentStepsAreNeverKeptForALaterStart) {
    StartClient();
    auto adapter = quorvel::QuorvelSystem::GetSocialPlatform();
    ASSERT_TRUE(adapter);
    adapter->CompletePurchase(5, nullptr);  // in flight
    adapter->CompletePurchase(6, nullptr);
    adapter->ClaimPurchase(7, nullptr);
    // Pausing writes the saved form at a moment when one step is in flight and two are waiting, so
    // both states are covered.
    quorvel::engine::App::Pause();
    EXPECT_EQ(quorvel::engine::Prefs::Instance().GetString("QV_API_SAVE_2_game1", "").find("/v1/payments"),
              std::string::npos);
    quorvel::engine::App::Resume();
    ASSERT_TRUE(PumpUntil([&] { return Wire().size() >= 3; }));
}

TEST_F(PaymentsTest, PaymentStepsSavedByAnOlderBuildAreNotSentAgain) {
    // Uses the server's own address, as entries for another host would be dropped for that reason
    // and prove nothing here.
    auto entry = [&](const std::string& path) {
        return R"({"Url":")" + server.Url() + path + R"(","Headers":{},"Body":{"qv_order_id":9}})";
    };
    // Two payment steps and two saves, mixed, so that leaving out a step must neither stop the
    // list nor disturb its order. The last save has a number and an array where text is usual.
    quorvel::engine::Prefs::Instance().SetString(
        "QV_API_SAVE_2_game1",
        "[" + entry("/v1/payments/all/claim") + "," + entry("/v1/saves") + "," +
            entry("/v1/payments/all/complete") + R"(,{"Url":")" + server.Url() +
            R"(/v1/saves","Headers":{},"Body":{"collection":5,"key":[1]}}])");
    quorvel::engine::LogCapture log;
    StartClient();
    ASSERT_TRUE(PumpUntil([&] { return Wire().size() >= 2; }));
    // Time for a third request to show up, as the wait above ends at two.
    RunFrames(10);
    // A save whose members are of other types still goes out as it was.
    EXPECT_EQ(Wire(), (std::vector<std::string>{R"(/v1/saves {"qv_order_id":9})",
                                                R"(/v1/saves {"collection":5,"key":[1]})"}));
    EXPECT_TRUE(log.Contains("A saved payment step was left out"));
}

}  // namespace
