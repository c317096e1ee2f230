// Mangled requests of every kind get an answer of 400 or more, never a
// crash or a 500, and the service keeps serving afterwards.
#include <random>

#include "ServiceFixture.h"

namespace testsupport {
namespace {

using nlohmann::json;

// Sends 150 rounds of damaged bodies to five POST routes, each body made from a valid one by
// swapping a member, cutting the text or overwriting bytes. The requests carry the token of a real
// device login. Bad statuses are counted and checked at the end, while a request without any
// answer stops the test at once. A last health check shows that the service still answers.
TEST(Robustness, MangledBodiesNeverBreakTheService) {
    ServiceFixture f;
    f.StartService(Backend::Sqlite);
    ASSERT_TRUE(f.service) << f.failure;
    const std::string token = f.DeviceLogin("dev-1");
    ASSERT_FALSE(token.empty());

    const std::vector<std::pair<std::string, json>> valid = {
        {"/v1/auth/device", {{"device_id", "d"}, {"game_id", GAME}, {"public_key", KEY}}},
        {"/v1/saves", {{"collection", "c"}, {"key", "k"}, {"value", {{"a", {1, 2}}}}}},
        {"/v1/payments/all/complete", {{"qv_order_id", 1}}},
        {"/v1/payments/all/claim", {{"qv_order_id", 1}}},
        {"/dev/purchases",
         {{"product_id", "gems"}, {"device_id", "d"}, {"game_id", GAME}, {"public_key", KEY}}},
    };
    // Covers each JSON kind plus extremes: 18446744073709551615 is the largest unsigned 64-bit
    // number and does not fit a signed one.
    const std::vector<json> odd = {nullptr,
                                   -1,
                                   1e308,
                                   18446744073709551615ull,
                                   "",
                                   std::string(300, 'x'),
                                   json::array(),
                                   json::object(),
                                   true};
    // The fixed seed makes each run draw the same sequence, so a failure can be repeated.
    std::mt19937 random(12345);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    int unexpected = 0;
    for (int round = 0; round < 150; ++round) {
        for (const auto& [path, body] : valid) {
            std::string text;
            switch (pick(3)) {
                case 0: {  // a member with a value of the wrong kind
                    json changed = body;
                    auto it = changed.begin();
                    // Iterators over a JSON object refuse `+ n`, so std::advance steps there one
                    // member at a time.
                    std::advance(it, static_cast<std::ptrdiff_t>(pick(changed.size())));
                    *it = odd[pick(odd.size())];
                    text = changed.dump();
                    break;
                }
                case 1:  // cut short
                    text = body.dump();
                    // pick(n) gives 0 to n - 1, so at least one byte is always lost and the text
                    // may end up empty.
                    text.resize(pick(text.size()));
                    break;
                default:  // bytes flipped
                    // The three positions are drawn independently and may coincide; the result
                    // need not be valid UTF-8.
                    text = body.dump();
                    for (int i = 0; i < 3; ++i)
                        text[pick(text.size())] = static_cast<char>(random());
                    break;
            }
            auto r = f.client->Post(path.c_str(),
                                    {{"Authorization", "Bearer " + token}, {"data-version", "-1"}},
                                    text, "application/json");
            // The text is printed because it is the only record of what was sent.
            ASSERT_TRUE(r) << path << " " << text;
            // Mangling can leave a valid request; anything else must be refused cleanly.
            if (r->status == 500 || (r->status != 200 && r->status < 400))
                ++unexpected;
        }
    }
    EXPECT_EQ(unexpected, 0);
    auto health = f.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    f.StopService();
}

}  // namespace
}  // namespace testsupport
