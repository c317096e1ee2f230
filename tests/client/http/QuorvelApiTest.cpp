// The REST client against a loopback backend: wire forms of saves, loads and
// logins, the token store per environment, and replies made from outcomes.
#include <gtest/gtest.h>

#include "quorvel/client/http/QuorvelTime.h"
#include "quorvel/client/http/Settings.h"
#include "quorvel/client/http/Utils.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/device/Device.h"
#include "quorvel/engine/store/SecretStore.h"
#include "tests/client/http/BackendTest.h"

namespace {

using quorvel::Environment;
using quorvel::OrderedJson;
using quorvel::Settings;

// Runs the REST client against the loopback server as Production on AndroidGooglePlay, with queue
// and client already built when a test body begins. A typical test stores a token, sets the
// server's answer, makes a call and drains the queue, then compares what the server saw with what
// the completion received. Calls are only queued at first, so nothing can be checked before the
// frames have run; the exception is a call without a token, which answers at once. Tokens are kept
// per environment, and logins write the same store from which saves and loads take their
// Authorization header.
class QuorvelApiTest : public testsupport::BackendTest {
protected:
    // The base SetUp has to come first: it points api_url at the loopback server and fills in the
    // config from which Start() builds the queue and the client.
    void SetUp() override {
        BackendTest::SetUp();
        Start();
    }

    // Status and body are captured by value because the handler runs later, on the server's
    // thread, when the arguments of this call are gone. It stays in force for later requests until
    // another handler is set.
    void AnswerWith(int status, std::string body) {
        server.SetHandler([status, body](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.body = body;
        });
    }

    static std::vector<std::string> Members(const std::string& body) {
        std::vector<std::string> out;
        for (auto& [k, v] : OrderedJson::parse(body).items())
            out.push_back(k);
        return out;
    }

    // The query members that identify the game, which follow collection and key in each load. They
    // mirror the config set in BackendTest::SetUp, with Production sent as 2 and AndroidGooglePlay
    // as 8, so the two must change together.
    const std::string ident = "env=2&platform=8&game_id=game1&public_key=pk1";
};

// An empty key leaves the key member out altogether instead of sending it empty. Letters, digits,
// '-', '.' and '_' pass unchanged, while a space, '&', '=' and '#' are percent-encoded.
TEST_F(QuorvelApiTest, LoadWireForms) {
    Settings::SetAccessToken(Environment::Production, "tok");
    struct Case {
        std::string collection, key, target;
    };
    const Case cases[] = {
        {"profile", "", "/v1/saves?collection=profile&" + ident},
        {"profile", "hero", "/v1/saves?collection=profile&key=hero&" + ident},
        {"my-col_1.x", "k.2_b-c", "/v1/saves?collection=my-col_1.x&key=k.2_b-c&" + ident},
        // Names cannot add or change query members.
        {"a b&key=x", "k=1#f", "/v1/saves?collection=a%20b%26key%3Dx&key=k%3D1%23f&" + ident},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collection);
        // The server keeps its record across the cases, so the count before the call is needed to
        // show that each load sends exactly one request.
        size_t before = server.Count();
        api->Load(c.collection, c.key, nullptr);
        ASSERT_TRUE(Drain());
        auto seen = server.Seen();
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back().method, "GET");
        EXPECT_EQ(seen.back().target, c.target);
        EXPECT_EQ(seen.back().Header("Authorization"), "Bearer tok");
    }
}

// The reply is a list at the root, with no object around it. A value that looks like JSON stays
// text and is not parsed further, and an unknown member such as extra is ignored.
TEST_F(QuorvelApiTest, LoadReadsTheBareArray) {
    Settings::SetAccessToken(Environment::Production, "tok");
    AnswerWith(200,
               R"([{"version":4,"value":"{\"hp\":3}"},{"version":1,"value":"x","extra":true}])");
    // The optional stays empty if the completion never runs, which tells a missing reply from a
    // failed one.
    std::optional<quorvel::LoadResponseData> got;
    api->Load("profile", "", [&](const quorvel::LoadResponseData& r) { got = r; });
    ASSERT_TRUE(Drain());
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->success);
    ASSERT_EQ(got->data.size(), 2u);
    EXPECT_EQ(got->data[0].version, 4);
    EXPECT_EQ(got->data[0].value, "{\"hp\":3}");
    EXPECT_EQ(got->data[1].value, "x");
}

// The version travels in the data-version header and not in the body, and -1 is sent as it is. In
// the second case b stands before a, so the value must keep the caller's member order; a JSON type
// that sorts its keys would break the expected body.
TEST_F(QuorvelApiTest, SaveWireForm) {
    Settings::SetAccessToken(Environment::Production, "tok");
    AnswerWith(200, R"({"version":8})");
    struct Case {
        int64_t version;
        OrderedJson value;
        std::string header, body;
    };
    const Case cases[] = {
        {7, "text", "7", R"({"collection":"c","key":"k","value":"text","env":2,"platform":8})"},
        {-1, OrderedJson{{"b", 1}, {"a", 2}}, "-1",
         R"({"collection":"c","key":"k","value":{"b":1,"a":2},"env":2,"platform":8})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::optional<quorvel::SaveResponseData> got;
        api->Save("c", "k", c.value, c.version,
                  [&](const quorvel::SaveResponseData& r) { got = r; });
        ASSERT_TRUE(Drain());
        auto seen = server.Seen().back();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.target, "/v1/saves");
        EXPECT_EQ(seen.Header("data-version"), c.header);
        EXPECT_EQ(seen.Header("Authorization"), "Bearer tok");
        EXPECT_EQ(seen.body, c.body);
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->success);
        EXPECT_EQ(got->data.version, 8);
    }
}

// The completion runs inside Save or Load itself: the three replies are counted before a single
// frame has run. A token of another environment does not help, and an empty one counts as missing.
TEST_F(QuorvelApiTest, NoTokenAnswersAtOnceWithoutARequest) {
    Settings::SetAccessToken(Environment::Development, "dev-only");  // another environment
    // Storing by value keeps only the base part of each reply, which is enough here because
    // success and error belong to it.
    std::vector<quorvel::ResponseData> replies;
    api->Save("c", "k", "v", 1, [&](const quorvel::SaveResponseData& r) { replies.push_back(r); });
    api->Load("c", "", [&](const quorvel::LoadResponseData& r) { replies.push_back(r); });
    Settings::SetAccessToken(Environment::Production, "");  // empty counts as none
    api->Load("c", "", [&](const quorvel::LoadResponseData& r) { replies.push_back(r); });
    ASSERT_EQ(replies.size(), 3u);
    for (auto& r : replies) {
        EXPECT_FALSE(r.success);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(static_cast<int>(r.error->code), 1000);
        EXPECT_EQ(r.error->message, "NoAccessToken");
    }
    EXPECT_EQ(quorvel::engine::HttpClient::Pending(), 0u);
    // The frames give a request that was merely delayed the chance to reach the server, so a count
    // of zero means that none was sent.
    RunFrames(3);
    EXPECT_EQ(server.Count(), 0u);
}

// A key is "env", the environment's number and the name, so Development is stored under env0 and
// Production under env2. ClearTokens removes the access and refresh tokens of one environment but
// leaves its Zentrova token.
TEST_F(QuorvelApiTest, TokenKeysArePerEnvironmentAndLiveInTheSecretStore) {
    EXPECT_EQ(Settings::Key(Environment::Production, "qv_token"), "env2qv_token");
    Settings::SetAccessToken(Environment::Development, "a");
    Settings::SetRefreshToken(Environment::Development, "r");
    Settings::SetZentrovaOauthToken(Environment::Development, "z");
    // Reading the store directly, past Settings, shows both the place and the exact key. Changing
    // either would lose the tokens already stored on a device.
    EXPECT_EQ(quorvel::engine::SecretStore::Get("env0qv_token"), "a");
    EXPECT_EQ(Settings::GetAccessToken(Environment::Production), std::nullopt);
    Settings::ClearTokens(Environment::Development);
    EXPECT_EQ(Settings::GetAccessToken(Environment::Development), std::nullopt);
    EXPECT_EQ(Settings::GetRefreshToken(Environment::Development), std::nullopt);
    EXPECT_EQ(Settings::GetZentrovaOauthToken(Environment::Development), "z");
}

// Bodies are compared as text, so the member order counts too. The Zentrova login sends the
// platform it was passed, 11, in place of the configured 8. The first case stores A1, so the later
// ones show that a login carries no Authorization header even when a token exists.
TEST_F(QuorvelApiTest, LoginBodiesPathsAndNoAuthorization) {
    AnswerWith(200, R"({"accessToken":"A1","refreshToken":"R1"})");
    struct Case {
        std::function<void()> call;
        std::string path;
        std::string body;
    };
    const Case cases[] = {
        {[&] { api->Auth("ann", "pw", nullptr); }, "/v1/auth/name",
         R"({"name":"ann","password":"pw","env":2,"game_id":"game1","public_key":"pk1","platform":8})"},
        {[&] { api->Auth("dev-9", nullptr); }, "/v1/auth/device",
         R"({"device_id":"dev-9","env":2,"game_id":"game1","public_key":"pk1","platform":8})"},
        {[&] { api->AuthZentrova("u1", quorvel::Platform::ZentrovaAndroid, "ot", "os", nullptr); },
         "/v1/auth/zentrova",
         R"({"user_id":"u1","platform":11,"oauth_token":"ot","oauth_token_secret":"os","env":2,"game_id":"game1","public_key":"pk1"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        c.call();
        ASSERT_TRUE(Drain());
        auto seen = server.Seen().back();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.target, c.path);
        EXPECT_EQ(seen.body, c.body);
        EXPECT_FALSE(seen.HasHeader("Authorization"));
        // Stored even without a completion.
        EXPECT_EQ(Settings::GetAccessToken(Environment::Production), "A1");
        EXPECT_EQ(Settings::GetRefreshToken(Environment::Production), "R1");
    }
}

// Success follows from the HTTP status and a readable body; a success member in the text does not
// override it. The capture is set up before the call so that it covers both the request and the
// handling of the reply.
TEST_F(QuorvelApiTest, SuccessfulLoginIsSuccessWhateverTheTextSaysAndLogsNoToken) {
    quorvel::engine::LogCapture log;
    AnswerWith(200, R"({"success":false,"accessToken":"secret-A","refreshToken":"secret-R"})");
    std::unique_ptr<quorvel::ResponseData> got;
    // The completion receives a reference to the base type. Clone() keeps the AuthResponseData
    // behind it, where a plain copy would cut off the tokens and make the cast below fail.
    api->Auth("ann", "pw", [&](const quorvel::ResponseData& r) { got = r.Clone(); });
    ASSERT_TRUE(Drain());
    auto* auth = dynamic_cast<quorvel::AuthResponseData*>(got.get());
    ASSERT_NE(auth, nullptr);
    EXPECT_TRUE(auth->success);
    EXPECT_EQ(auth->accessToken, "secret-A");
    EXPECT_FALSE(log.Contains("secret-"));
}

// A rejected login also drops the tokens of an earlier one, so later saves and loads answer
// NoAccessToken until a login succeeds. The error takes its code from the status and its message
// from the body.
TEST_F(QuorvelApiTest, FailedLoginDeletesBothTokensAndReportsTheStatus) {
    Settings::SetAccessToken(Environment::Production, "old");
    Settings::SetRefreshToken(Environment::Production, "old-r");
    AnswerWith(401, "Unauthorized");
    std::unique_ptr<quorvel::ResponseData> got;
    api->Auth("ann", "bad", [&](const quorvel::ResponseData& r) { got = r.Clone(); });
    ASSERT_TRUE(Drain());
    ASSERT_TRUE(got);
    EXPECT_NE(dynamic_cast<quorvel::AuthResponseData*>(got.get()), nullptr);
    EXPECT_FALSE(got->success);
    EXPECT_EQ(static_cast<int>(got->error->code), 401);
    EXPECT_EQ(got->error->message, "Unauthorized");
    EXPECT_EQ(Settings::GetAccessToken(Environment::Production), std::nullopt);
    EXPECT_EQ(Settings::GetRefreshToken(Environment::Production), std::nullopt);
}

// Status 200 alone is not enough: a body that does not parse gives code 1, the code for unreadable
// text, instead of an HTTP status. No token is set beforehand, so the last check shows only that
// none was stored.
TEST_F(QuorvelApiTest, LoginAnswerThatIsNotJsonStoresNothingAndFails) {
    AnswerWith(200, "<html>");
    std::unique_ptr<quorvel::ResponseData> got;
    api->Auth("ann", "pw", [&](const quorvel::ResponseData& r) { got = r.Clone(); });
    ASSERT_TRUE(Drain());
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->success);
    EXPECT_EQ(static_cast<int>(got->error->code), 1);
    EXPECT_NE(got->error->message.find("parse"), std::string::npos);
    EXPECT_EQ(Settings::GetAccessToken(Environment::Production), std::nullopt);
}

TEST_F(QuorvelApiTest, LoginWhileASaveWaitsGoesFirstAndTheSaveTakesItsToken) {
    Settings::SetAccessToken(Environment::Production, "old");
    // A list is due for a load and an object for a save, though both use the same path, so the
    // handler has to look at the method as well.
    server.SetHandler([](const httplib::Request& req, httplib::Response& res) {
        res.body = req.path == "/v1/auth/name" ? R"({"accessToken":"new","refreshToken":"r"})"
                                               : R"({"version":1})";
        if (req.path == "/v1/saves" && req.method == "GET")
            res.body = "[]";
    });
    // The order of these three calls matters. The load occupies the queue so that the save has to
    // wait, and the login, although made last, overtakes it. The save then carries "new" and not
    // "old", which shows that the token is read when a request is sent and not when it is queued.
    api->Load("busy", "", nullptr);  // in flight
    api->Save("c", "k", "v", 1, nullptr);
    api->Auth("ann", "pw", nullptr);
    ASSERT_TRUE(Drain());
    auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[1].path, "/v1/auth/name");
    EXPECT_EQ(seen[2].method, "POST");
    EXPECT_EQ(seen[2].path, "/v1/saves");
    EXPECT_EQ(seen[2].Header("Authorization"), "Bearer new");
}

// Empty text fails like malformed text, while an object is valid JSON of the wrong shape and gets
// its own message. Each later case runs through the same queue, so an unreadable answer must not
// block the requests after it.
TEST_F(QuorvelApiTest, UnreadableSuccessTextFailsWithCodeOneAndTheQueueGoesOn) {
    Settings::SetAccessToken(Environment::Production, "tok");
    struct Case {
        std::string text;
        std::string messagePart;
    };
    const Case cases[] = {
        {"not json", "parse"},
        {"", "parse"},
        {R"({"version":1})", "not a JSON array"},  // an object where a list is due
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AnswerWith(200, c.text);
        std::optional<quorvel::LoadResponseData> got;
        api->Load("c", "", [&](const quorvel::LoadResponseData& r) { got = r; });
        ASSERT_TRUE(Drain());
        ASSERT_TRUE(got);
        EXPECT_FALSE(got->success);
        EXPECT_EQ(static_cast<int>(got->error->code), 1);
        EXPECT_NE(got->error->message.find(c.messagePart), std::string::npos)
            << got->error->message;
        EXPECT_TRUE(got->data.empty());
    }
}

// On an error status the body is taken as the message without being parsed. This text is not JSON,
// so parsing it would have given code 1 and hidden the 409.
TEST_F(QuorvelApiTest, HttpFailureBecomesAnErrorReplyWithTheStatus) {
    Settings::SetAccessToken(Environment::Production, "tok");
    AnswerWith(409, "StorageRejectedVersion");
    std::optional<quorvel::SaveResponseData> got;
    api->Save("c", "k", "v", 3, [&](const quorvel::SaveResponseData& r) { got = r; });
    ASSERT_TRUE(Drain());
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->success);
    EXPECT_EQ(static_cast<int>(got->error->code), 409);
    EXPECT_EQ(got->error->message, "StorageRejectedVersion");
}

// Server time is the anchor plus the seconds passed, with the fraction cut: 1000 + 10.7 gives
// 1010. Time left is 1040 - 1010 = 30, and a moment already reached gives 0 rather than a negative
// or wrapped difference.
TEST_F(QuorvelApiTest, ServerTimeFollowsTheClockFromItsAnchor) {
    quorvel::QuorvelTime::Init(1000);
    EXPECT_EQ(quorvel::QuorvelTime::GetServerTime(), 1000u);
    clock->Advance(10.7);
    EXPECT_EQ(quorvel::QuorvelTime::GetServerTime(), 1010u);
    EXPECT_EQ(quorvel::QuorvelTime::GetTimeLeft(1040), 30u);
    EXPECT_EQ(quorvel::QuorvelTime::GetTimeLeft(900), 0u);
    EXPECT_EQ(quorvel::QuorvelTime::GetTimeLeft(1010), 0u);
}

// A missing id file gives no id instead of an empty or made-up one. The second lookup finds the
// new file within the same run, so the earlier failure must not be remembered.
TEST_F(QuorvelApiTest, DeviceIdIsNoneWhereThePlatformHasNone) {
    quorvel::engine::Settings::Set("machine_id_file", dataDir + "/no-such-file");
    EXPECT_EQ(quorvel::Utils::GetUniqId(), std::nullopt);
    quorvel::engine::Settings::Set("machine_id_file", dataDir + "/machine-id");
    FILE* f = std::fopen((dataDir + "/machine-id").c_str(), "w");
    std::fputs("0123456789abcdef0123456789abcdef\n", f);
    std::fclose(f);
    auto id = quorvel::Utils::GetUniqId();
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, quorvel::engine::Device::UniqueId());
    EXPECT_EQ(id->find("0123456789abcdef"), std::string::npos);  // never the raw machine id
}

}  // namespace
