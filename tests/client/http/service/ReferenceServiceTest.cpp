// End to end: the REST client and its queue against the reference service
// running in-process on 127.0.0.1 (device login, save, load, product list).
#include <gtest/gtest.h>

#include <filesystem>

#include "quorvel/client/http/QuorvelApi.h"
#include "quorvel/client/http/QuorvelApiRequestsManager.h"
#include "quorvel/client/http/Settings.h"
#include "quorvel/client/payments/PaymentRecords.h"
#include "server/Service.h"
#include "tests/client/http/BackendTest.h"

namespace {

// Starts the reference service in the same process and points the client at it, so that requests
// pass through the real queue and real HTTP handling on both sides. The one test is a chain: the
// login stores the access token that the save, the load and the product list then rely on.
class ReferenceServiceTest : public testsupport::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        devserver::Options options;
        // Port 0 lets the system pick a free port; the one in use is read from Port() after the
        // start.
        options.port = 0;
        options.threads = 2;
        options.data = std::filesystem::path(dataDir) / "service";
        // The game registered here has to match the game id and public key the client is
        // configured with.
        const nlohmann::json games = {{"games",
                                       {{{"game_id", "game1"},
                                         {"public_key", "pk1"},
                                         {"products",
                                          {{{"base_id", "gems"},
                                            {"item_id", "store.gems"},
                                            {"name", "Gems"},
                                            {"price", 1.5}}}}}}}};
        std::string error;
        auto registry = devserver::GameRegistry::FromJson(games, dataDir, error);
        ASSERT_TRUE(registry) << error;
        service = devserver::Service::Create(options, std::move(*registry), error);
        ASSERT_TRUE(service) << error;
        ASSERT_TRUE(service->Start(error)) << error;
        // Comes after the service has started, when its port is known, and before Start() brings
        // up the client.
        quorvel::engine::Settings::Set("api_url", "http://127.0.0.1:" + std::to_string(service->Port()));
        Start();
    }

    void TearDown() override {
        // SetUp() can stop at a failed assertion before the service exists, and TearDown() runs
        // even then.
        if (service)
            service->Stop();
        BackendTest::TearDown();
    }

    std::unique_ptr<devserver::Service> service;
};

TEST_F(ReferenceServiceTest, DeviceLoginThenSaveLoadAndProducts) {
    std::unique_ptr<quorvel::ResponseData> login;
    // Clone() keeps the answer beyond the callback, which only has it by reference.
    api->Auth("device-1", [&](const quorvel::ResponseData& r) { login = r.Clone(); });
    ASSERT_TRUE(PumpUntil([&] { return login != nullptr; }));
    ASSERT_TRUE(login->success) << (login->error ? login->error->message : "");
    auto token = quorvel::Settings::GetAccessToken(config.Environment);
    ASSERT_TRUE(token && !token->empty());

    std::optional<quorvel::SaveResponseData> saved;
    api->Save("profile", "hero", R"({"hp":3})", -1,
              [&](const quorvel::SaveResponseData& r) { saved = r; });
    ASSERT_TRUE(PumpUntil([&] { return saved.has_value(); }));
    ASSERT_TRUE(saved->success) << saved->error->message;

    std::optional<quorvel::LoadResponseData> loaded;
    api->Load("profile", "hero", [&](const quorvel::LoadResponseData& r) { loaded = r; });
    ASSERT_TRUE(PumpUntil([&] { return loaded.has_value(); }));
    ASSERT_TRUE(loaded->success) << loaded->error->message;
    ASSERT_EQ(loaded->data.size(), 1u);
    EXPECT_EQ(loaded->data[0].value, R"({"hp":3})");
    // The load returns the version the save answered with, so the two can be compared without
    // knowing the number.
    EXPECT_EQ(loaded->data[0].version, saved->data.version);

    std::optional<quorvel::ProductsResponseData> products;
    quorvel::QuorvelApi::CreateDefaultGetRequest<quorvel::ProductsResponseData>(
        "/v1.1/payments/products", [&](const quorvel::ProductsResponseData& r) { products = r; });
    ASSERT_TRUE(PumpUntil([&] { return products.has_value(); }));
    ASSERT_TRUE(products->success) << products->error->message;
    ASSERT_EQ(products->Products().size(), 1u);
    // Taken from the product's item_id, not from its base_id "gems".
    EXPECT_EQ(products->Products()[0].PlatformProductId(), "store.gems");
}

}  // namespace
