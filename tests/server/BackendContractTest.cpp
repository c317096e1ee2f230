// The backend contract over HTTP, on SQLite and on PostgreSQL: logins,
// game and token checks, saves with versions, and request errors.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ServiceFixture.h"
#include "server/http/Http.h"
#include "server/store/Crypto.h"

namespace testsupport {
namespace {

using nlohmann::json;

// Drives a running service through its HTTP interface with the fixture's helpers and judges it by
// status codes and JSON answers. The usual path is a login built on LoginBody, whose access token
// is then handed to Save and Load, so a player's identity is proved by what that token can read
// back. Where HTTP cannot show enough, a test reaches through service->Context() to the database
// or the token cache. Logins, Checks and Saves are names for one fixture, and the lines at the end
// run each of them against the backends in TEST_BACKENDS.
json LoginBody(json extra, const std::string& game = GAME, const std::string& key = KEY) {
    extra["env"] = 2;
    extra["game_id"] = game;
    extra["public_key"] = key;
    // These assignments replace fields already in extra, so a caller that needs another platform
    // sets it on the returned object.
    extra["platform"] = 8;
    return extra;
}

using Logins = BackendTest;

// The two tokens are tied together through a save: written with the first and read with the
// second, which works only if both stand for one player.
TEST_P(Logins, DeviceLoginAnswersFreshTokensForTheSamePlayer) {
    auto first = Post("/v1/auth/device", LoginBody({{"device_id", "dev-1"}}));
    ASSERT_EQ(Status(first), 200);
    json tokens = BodyJson(first);
    ASSERT_TRUE(tokens.is_object());
    // The exact count makes an extra field in the answer fail as well as a missing one.
    EXPECT_EQ(tokens.size(), 2u);
    const std::string access = tokens.value("accessToken", "");
    EXPECT_EQ(access.size(), 64u);
    EXPECT_EQ(tokens.value("refreshToken", "").size(), 64u);
    EXPECT_NE(access, tokens.value("refreshToken", ""));

    // Version -1 writes without a version check, so the test needs no knowledge of the slot.
    ASSERT_EQ(Status(Save(access, "profile", "hero", "v1", "-1")), 200);
    const std::string again = DeviceLogin("dev-1");
    ASSERT_FALSE(again.empty());
    EXPECT_NE(again, access);
    auto loaded = BodyJson(Load(again, "profile", "hero"));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]["value"], "v1");
    // Another device is another player.
    EXPECT_TRUE(BodyJson(Load(DeviceLogin("dev-2"), "profile", "hero")).empty());
}

// The same body is posted twice: the first call creates the account, the second has to match the
// stored password. Only then does a wrong password mean anything, since on an unused name it would
// simply become the password.
TEST_P(Logins, NameLoginCreatesOnFirstUseAndChecksThePasswordAfter) {
    auto body = LoginBody({{"name", "alice"}, {"password", "correct horse"}});
    ASSERT_EQ(Status(Post("/v1/auth/name", body)), 200);
    EXPECT_EQ(Status(Post("/v1/auth/name", body)), 200);
    auto wrong = Post("/v1/auth/name", LoginBody({{"name", "alice"}, {"password", "wrong"}}));
    EXPECT_EQ(Status(wrong), 401);
    // The same name in another game is another account.
    EXPECT_EQ(Status(Post("/v1/auth/name", LoginBody({{"name", "alice"}, {"password", "other"}},
                                                     OTHER_GAME, OTHER_KEY))),
              200);
    // The account from the games file exists with its configured password.
    EXPECT_EQ(
        Status(Post("/v1/auth/name", LoginBody({{"name", "demo"}, {"password", "demo-password"}}))),
        200);
    EXPECT_EQ(Status(Post("/v1/auth/name", LoginBody({{"name", "demo"}, {"password", "guess"}}))),
              401);
    // A login without a password is a malformed request, hence 400 and not the 401 of a wrong
    // password.
    EXPECT_EQ(Status(Post("/v1/auth/name", LoginBody({{"name", "bob"}}))), 400);
}

// The signature is an HMAC-SHA256 in hex over "user_id:oauth_token", keyed with the game's portal
// secret. For user 42 the signed text is "42:oauth-token".
TEST_P(Logins, PortalLoginNeedsTheSignatureOfTheGamesSecret) {
    const std::string good = devserver::crypto::HmacSha256Hex(PORTAL_SECRET, "42:oauth-token");
    auto body = LoginBody(
        {{"user_id", "42"}, {"oauth_token", "oauth-token"}, {"oauth_token_secret", good}});
    // Replaces the 8 that LoginBody filled in.
    body["platform"] = 9;
    EXPECT_EQ(Status(Post("/v1/auth/zentrova", body)), 200);
    // Right text, wrong key.
    body["oauth_token_secret"] =
        devserver::crypto::HmacSha256Hex("another secret", "42:oauth-token");
    EXPECT_EQ(Status(Post("/v1/auth/zentrova", body)), 401);
    // Right key, wrong text: this signature belongs to user 43 while the body still says 42, so a
    // signature cannot be carried over to another user.
    body["oauth_token_secret"] = devserver::crypto::HmacSha256Hex(PORTAL_SECRET, "43:oauth-token");
    EXPECT_EQ(Status(Post("/v1/auth/zentrova", body)), 401);
    // A game without a portal secret accepts no portal login at all.
    auto other = LoginBody({{"user_id", "42"}, {"oauth_token", "t"}, {"oauth_token_secret", ""}},
                           OTHER_GAME, OTHER_KEY);
    other["oauth_token_secret"] = devserver::crypto::HmacSha256Hex("", "42:t");
    EXPECT_EQ(Status(Post("/v1/auth/zentrova", other)), 401);
}

// First logins of one device at the same moment, spread over every
// service on the database, make one player, and none that lost the race
// leaves a player of its own behind.
TEST_P(Logins, SimultaneousFirstLoginsOfOneDeviceMakeOnePlayer) {
    // Each round uses a new device name, so all 12 of its logins compete to be the first. Five
    // rounds give the race five chances to show.
    constexpr int ROUNDS = 5, LOGINS = 12;
    // Every login's token is used below: none may retire another.
    RestartWith([](devserver::Options& o) { o.limits.liveTokensPerPlayer = LOGINS; });
    ASSERT_TRUE(failure.empty()) << failure;
    // Login i goes to port i modulo the number of ports: with two services, even logins go to one
    // and odd logins to the other. The check for an empty list also keeps that modulo from
    // dividing by zero.
    const std::vector<int> ports = ServicePorts();
    ASSERT_FALSE(ports.empty());
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string device = "racer-" + std::to_string(round);
        // Sized before the threads start, so each thread writes its own element and no lock is
        // needed.
        std::vector<std::string> tokens(LOGINS);
        std::vector<std::unique_ptr<httplib::Client>> clients;
        for (int i = 0; i < LOGINS; ++i) {
            clients.push_back(std::make_unique<httplib::Client>(
                "127.0.0.1", ports[static_cast<size_t>(i) % ports.size()]));
            // Keeps the connection opened by the health request below for the login itself.
            // Otherwise each login would first have to connect, which would spread them out.
            clients.back()->set_keep_alive(true);
            clients.back()->set_read_timeout(20);
            // Connected before the start, so that the logins arrive together.
            ASSERT_EQ(Status(clients.back()->Get("/healthz")), 200);
        }
        // A simple start gate: each thread counts itself in and spins until the count reaches
        // zero, so no login leaves before the last thread is running.
        std::atomic<int> waiting{LOGINS};
        std::vector<std::thread> threads;
        for (int i = 0; i < LOGINS; ++i)
            threads.emplace_back([&, i] {
                --waiting;
                // Limits the wait at the gate. If a thread is very late, the others go ahead after
                // ten seconds instead of hanging the test.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (waiting.load() > 0 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                auto r = clients[static_cast<size_t>(i)]->Post(
                    "/v1/auth/device", LoginBody({{"device_id", device}}).dump(),
                    "application/json");
                // A failed login leaves its element empty. The length check after the join then
                // reports it from the main thread.
                if (Status(r) == 200)
                    tokens[static_cast<size_t>(i)] = BodyJson(r).value("accessToken", "");
            });
        // The threads hold references to this round's locals, so they must end before the tokens
        // are read and before the round's scope closes.
        for (auto& t : threads)
            t.join();
        for (const std::string& token : tokens)
            ASSERT_EQ(token.size(), 64u) << "a login of " << device << " failed";
        // Only the first token writes. A login that had made a second player would find no such
        // slot and load an empty array.
        ASSERT_EQ(Status(Save(tokens[0], "race", "who", device, "-1")), 200);
        for (const std::string& token : tokens) {
            auto loaded = BodyJson(Load(token, "race", "who"));
            ASSERT_EQ(loaded.size(), 1u) << "another player than the first login's";
            EXPECT_EQ(loaded[0]["value"], device);
        }
    }
    // Looks for players without any identity, over the whole database and after all rounds. Such a
    // row is what a losing login would leave if it created its player and then failed to claim the
    // device.
    const int64_t orphans = service->Context().db.With([](devserver::Connection& c) {
        return c
            .Query(
                "SELECT COUNT(*) FROM players p WHERE NOT EXISTS (SELECT 1 FROM identities i "
                "WHERE i.player_id = p.id)")
            .Int(0, 0);
    });
    EXPECT_EQ(orphans, 0);
}

using Checks = BackendTest;

// Covers each way a request can name its game: in a JSON body, in the query, or not at all. Loads
// and saves carry a valid token, so the 403 can come only from the game check and shows that a
// good token does not make up for a bad key.
TEST_P(Checks, WrongOrMissingGameKeyIsForbidden) {
    const std::string token = DeviceLogin("dev-1");
    ASSERT_FALSE(token.empty());
    struct Case {
        const char* what;
        // The request is wrapped in a function so that it is sent inside the loop, where a failure
        // can be reported with its label.
        std::function<httplib::Result()> call;
    };
    const std::vector<Case> cases = {
        {"login, wrong key",
         [&] {
             return Post("/v1/auth/device", LoginBody({{"device_id", "d"}}, GAME, "nope"));
         }},
        {"login, unknown game",
         [&] {
             return Post("/v1/auth/device", LoginBody({{"device_id", "d"}}, "nope", KEY));
         }},
        {"login, another game's key",
         [&] {
             return Post("/v1/auth/device", LoginBody({{"device_id", "d"}}, GAME, OTHER_KEY));
         }},
        {"login, no game",
         [&] {
             // Built by hand because LoginBody would add the game fields this case has to lack.
             return Post("/v1/auth/device", {{"device_id", "d"}, {"env", 2}});
         }},
        {"load, wrong key",
         [&] { return Get("/v1/saves?collection=c&" + Ident(GAME, "nope"), token); }},
        {"load, no game", [&] { return Get("/v1/saves?collection=c", token); }},
        {"save, wrong key in body",
         [&] {
             return Post("/v1/saves",
                         {{"collection", "c"},
                          {"key", "k"},
                          {"value", 1},
                          {"game_id", GAME},
                          {"public_key", "x"}},
                         token, {{"data-version", "-1"}});
         }},
        {"products, wrong key",
         [&] { return Get("/v1.1/payments/products?" + Ident(GAME, "nope"), token); }},
        {"purchases, wrong key",
         [&] { return Get("/v1/payments/purchases?status=0&" + Ident(GAME, "x"), token); }},
        {"generator, wrong key",
         [&] { return Get("/v1/adminka/generate?game_id=test-game&public_key=x&version=1"); }},
    };
    for (const Case& c : cases) {
        auto r = c.call();
        EXPECT_EQ(Status(r), 403) << c.what;
        // The result is empty when no answer arrived, so it is tested before the body is read.
        if (r) {
            EXPECT_EQ(r->body, "Forbidden") << c.what;
        }
    }
}

// Sends each unusable header to two GET and two POST routes. The game id and key are correct
// throughout, which leaves the token as the only reason for a refusal.
TEST_P(Checks, MissingOrBadTokenIsUnauthorised) {
    // This token is valid, but for the other game. The device name is the same in both games, so
    // the last check can tell their players apart.
    const std::string other = DeviceLogin("dev-1", OTHER_GAME, OTHER_KEY);
    auto login = BodyJson(Post("/v1/auth/device", LoginBody({{"device_id", "dev-1"}})));
    const std::string refresh = login.value("refreshToken", "");
    ASSERT_FALSE(other.empty());
    ASSERT_FALSE(refresh.empty());
    // The "Basic" case carries a working access token, so only the scheme is wrong. The unknown
    // token has the 64 characters of a real one.
    const std::vector<std::pair<const char*, httplib::Headers>> headers = {
        {"no header", {}},
        {"empty bearer", {{"Authorization", "Bearer "}}},
        {"other scheme", {{"Authorization", "Basic " + login.value("accessToken", "")}}},
        {"unknown token", {{"Authorization", "Bearer " + std::string(64, 'a')}}},
        {"refresh token", {{"Authorization", "Bearer " + refresh}}},
        {"token of another game", {{"Authorization", "Bearer " + other}}},
    };
    // A piece of JSON without braces, pasted into the POST bodies below.
    const std::string ids =
        std::string(R"("game_id":")") + GAME + R"(","public_key":")" + KEY + "\"";
    for (const auto& [what, h] : headers) {
        EXPECT_EQ(Status(client->Get(("/v1/saves?collection=c&" + Ident()).c_str(), h)), 401)
            << what;
        EXPECT_EQ(Status(client->Get(("/v1.1/payments/products?" + Ident()).c_str(), h)), 401)
            << what;
        // Ordinary POSTs name the game only through the token; these name
        // it in the body too, so a token of another game must not pass.
        httplib::Headers save = h;
        // The version is supplied so that a missing header cannot cause a 400 in place of the
        // expected 401.
        save.emplace("data-version", "-1");
        EXPECT_EQ(Status(client->Post("/v1/saves", save,
                                      R"({"collection":"c","key":"k","value":1,)" + ids + "}",
                                      "application/json")),
                  401)
            << what;
        EXPECT_EQ(Status(client->Post("/v1/payments/all/complete", h,
                                      R"({"qv_order_id":1,)" + ids + "}", "application/json")),
                  401)
            << what;
    }
    // Without game fields a POST acts for the token's own game.
    auto own =
        client->Post("/v1/saves", {{"Authorization", "Bearer " + other}, {"data-version", "-1"}},
                     R"({"collection":"c","key":"k","value":1})", "application/json");
    EXPECT_EQ(Status(own), 200);
    // Dev-1 of the first game sees nothing, so the write above landed with the other game's
    // player.
    EXPECT_TRUE(BodyJson(Load(DeviceLogin("dev-1"), "c", "k")).empty());
}

TEST_P(Checks, DeletedTokensStopWorkingOnceForgotten) {
    const std::string token = DeviceLogin("dev-1");
    ASSERT_EQ(Status(Load(token, "c")), 200);  // now remembered
    // Deletes the rows behind the account code's back, so its remembered tokens are not touched by
    // this step.
    service->Context().db.With([](devserver::Connection& c) { c.Query("DELETE FROM tokens"); });
    // Needed after the delete: the load above left the token in memory, and only a forgotten token
    // has to be looked up in the table again.
    service->Context().accounts.ForgetCachedTokens();
    EXPECT_EQ(Status(Load(token, "c")), 401);
    EXPECT_EQ(Status(Load(DeviceLogin("dev-1"), "c")), 200);
}

// All cases in the table are sent with a valid token and version -1, so the body alone decides the
// status.
TEST_P(Checks, BodyErrorsAreRefusedAndTheServiceStaysUp) {
    const std::string token = DeviceLogin("dev-1");
    ASSERT_FALSE(token.empty());
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        int status;
    };
    // Nesting counts the outer object: 63 brackets plus that object make 64 levels, which is
    // accepted. The 100 brackets inside a string would exceed that if they were counted, yet they
    // pass because they are text.
    const std::vector<Case> cases = {
        {"malformed", "/v1/auth/device", "{\"device_id\": ", 400},
        {"not an object", "/v1/auth/device", "[1,2]", 400},
        {"empty", "/v1/saves", "", 400},
        {"save without collection", "/v1/saves", R"({"key":"k","value":1})", 400},
        {"save with number key", "/v1/saves", R"({"collection":"c","key":5,"value":1})", 400},
        {"save without value", "/v1/saves", R"({"collection":"c","key":"k"})", 400},
        {"complete without order", "/v1/payments/all/complete", R"({"env":2})", 400},
        {"complete with text order", "/v1/payments/all/complete", R"({"qv_order_id":"1"})", 400},
        {"invalid UTF-8", "/v1/saves", "{\"collection\":\"\xff\xfe\",\"key\":\"k\",\"value\":1}",
         400},
        {"NUL in a name", "/v1/saves", R"({"collection":"a\u0000b","key":"k","value":1})", 400},
        {"NUL deep in the value", "/v1/saves",
         R"({"collection":"c","key":"k","value":{"x":["\u0000"]}})", 400},
        {"nested 400000 deep", "/v1/saves",
         R"({"collection":"c","key":"k","value":)" + std::string(400000, '[') +
             std::string(400000, ']') + "}",
         400},
        {"nested 64 deep", "/v1/saves",
         R"({"collection":"c","key":"k","value":)" + std::string(63, '[') + std::string(63, ']') +
             "}",
         200},
        {"brackets inside a text do not count", "/v1/saves",
         R"({"collection":"c","key":"k","value":")" + std::string(100, '[') + "\"}", 200},
    };
    for (const Case& c : cases) {
        auto r = client->Post(c.path.c_str(),
                              {{"Authorization", "Bearer " + token}, {"data-version", "-1"}},
                              c.body, "application/json");
        EXPECT_EQ(Status(r), c.status) << c.what;
        if (r) {
            // Refusals must say something too, not just carry a status.
            EXPECT_FALSE(r->body.empty()) << c.what;
        }
    }
    // The %00 decodes to a NUL character, so the rule for names in a body holds for names in the
    // query as well.
    EXPECT_EQ(Status(Get("/v1/saves?collection=a%00b&" + Ident(), token)), 400);
    // One byte over the limit. Blanks alone are not a JSON object either, so a 413 instead of a
    // 400 shows that the size is judged before the content.
    const std::string big(devserver::http::MAX_BODY_BYTES + 1, ' ');
    auto r =
        client->Post("/v1/saves", {{"Authorization", "Bearer " + token}}, big, "application/json");
    // Has to stop the test on failure, because the next line reads the body of r.
    ASSERT_EQ(Status(r), 413);
    EXPECT_EQ(r->body, "PayloadTooLarge");
    // Just under the limit is accepted.
    std::string fits =
        json{{"collection", "c"}, {"key", "k"}, {"value", std::string(1000 * 1000, 'x')}}.dump();
    EXPECT_EQ(Status(client->Post("/v1/saves",
                                  {{"Authorization", "Bearer " + token}, {"data-version", "-1"}},
                                  fits, "application/json")),
              200);
    // The same service still answers after the deep nesting and the oversized body.
    EXPECT_EQ(Status(Get("/healthz")), 200);
}

using Saves = BackendTest;

// The steps form one history and depend on their order. Slot a goes to versions 1, 2 and 3, stays
// at 3 through three conflicts, and reaches 4 when version 3 is sent. Version 0 means "must not
// exist yet" and -1 means "do not check"; other negative numbers, text and an empty header are
// malformed and give 400.
TEST_P(Saves, VersionRules) {
    const std::string token = DeviceLogin("dev-1");
    ASSERT_FALSE(token.empty());
    struct Step {
        const char* key;
        const char* version;
        int status;
        int64_t answered;  // version in the answer, for 200
    };
    const std::vector<Step> steps = {
        {"a", "-1", 200, 1},  // unconditional write of a new slot
        {"a", "-1", 200, 2},  // unconditional write again
        {"a", "2", 200, 3},   // matching version
        {"a", "2", 409, 0},   // stale version
        {"a", "4", 409, 0},   // version from the future
        {"a", "0", 409, 0},   // "new slot" for an existing slot
        {"b", "0", 200, 1},   // a slot never written has version 0
        {"c", "3", 409, 0},   // but no other version
        {"a", "3", 200, 4},  {"a", "x", 400, 0}, {"a", "-2", 400, 0}, {"a", "", 400, 0},
    };
    for (const Step& s : steps) {
        // The value records the version that was sent, so the final load tells which write was the
        // last to be accepted.
        auto r = Save(token, "profile", s.key, std::string("value at ") + s.version, s.version);
        ASSERT_EQ(Status(r), s.status) << s.key << " " << s.version;
        if (s.status == 200) {
            // Compares the whole object, so the answer may hold nothing besides the version.
            EXPECT_EQ(BodyJson(r), json({{"version", s.answered}}));
        }
        if (s.status == 409) {
            EXPECT_EQ(r->body, "StorageRejectedVersion");
        }
    }
    auto a = BodyJson(Load(token, "profile", "a"));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]["version"], 4);
    EXPECT_EQ(a[0]["value"], "value at 3");  // refused writes changed nothing
    // The refused write to c must not have created the slot.
    EXPECT_TRUE(BodyJson(Load(token, "profile", "c")).empty());
}

// Leaving the header out is an error. It is not read as -1, which would overwrite a slot
// unchecked.
TEST_P(Saves, MissingVersionHeaderIsRefused) {
    const std::string token = DeviceLogin("dev-1");
    auto r = Post("/v1/saves", {{"collection", "c"}, {"key", "k"}, {"value", 1}}, token);
    EXPECT_EQ(Status(r), 400);
}

// The slot in another collection and the one of another player are decoys that must not appear in
// the answer.
TEST_P(Saves, UnkeyedLoadAnswersEveryKeyOfTheCollectionAndOnlyThePlayersOwn) {
    const std::string token = DeviceLogin("dev-1");
    const std::string other = DeviceLogin("dev-2");
    // Key b is written before a, yet a is expected first below, so the answer is ordered by key
    // and not by time of writing.
    ASSERT_EQ(Status(Save(token, "inv", "b", json{{"gold", 5}}, "-1")), 200);
    ASSERT_EQ(Status(Save(token, "inv", "a", "plain text", "-1")), 200);
    ASSERT_EQ(Status(Save(token, "inv", "a", "plain text 2", "-1")), 200);
    ASSERT_EQ(Status(Save(token, "other", "a", 1, "-1")), 200);
    ASSERT_EQ(Status(Save(other, "inv", "z", 1, "-1")), 200);

    auto all = BodyJson(Load(token, "inv"));
    ASSERT_TRUE(all.is_array());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["key"], "a");
    EXPECT_EQ(all[0]["version"], 2);
    EXPECT_EQ(all[0]["value"], "plain text 2");  // a string comes back as itself
    EXPECT_EQ(all[1]["key"], "b");
    EXPECT_EQ(all[1]["version"], 1);
    ASSERT_TRUE(all[1]["value"].is_string());  // anything else as its JSON text
    // Compared after parsing, so spacing in the returned text does not matter.
    EXPECT_EQ(json::parse(all[1]["value"].get<std::string>()), json({{"gold", 5}}));
    // A collection never written is an empty list, not an error.
    EXPECT_EQ(BodyJson(Load(token, "empty")), json::array());
    // The key may be left out of a load, but the collection may not.
    EXPECT_EQ(Status(Get("/v1/saves?" + Ident(), token)), 400);
}

TEST_P(Saves, SqlLookingNamesAreStoredAsPlainText) {
    const std::string token = DeviceLogin("dev-1");
    // Each text serves as collection, key and value, so it passes through all three places where a
    // name could end up inside a statement.
    const std::vector<std::string> names = {"x'; DROP TABLE saves; --", "a\" OR \"1\"=\"1", "$1",
                                            "' OR 1=1 --", "robert'); DELETE FROM players;--"};
    // Written first as a witness: it is read again at the end to show that no name altered or
    // removed other rows.
    ASSERT_EQ(Status(Save(token, "safe", "k", "kept", "-1")), 200);
    for (const std::string& name : names) {
        ASSERT_EQ(Status(Save(token, name, name, name, "-1")), 200) << name;
        auto loaded = BodyJson(Load(token, name, name));
        ASSERT_EQ(loaded.size(), 1u) << name;
        EXPECT_EQ(loaded[0]["value"], name);
        EXPECT_EQ(loaded[0]["key"], name);
    }
    auto kept = BodyJson(Load(token, "safe", "k"));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["value"], "kept");
    // A new device can still log in, so the tables behind logins survived too.
    EXPECT_FALSE(DeviceLogin("dev-9").empty());
}

// All six writers claim version 1, which the first save has just produced. One of them moves the
// slot to 2, and the other five then hold a stale version and get 409.
TEST_P(Saves, ConcurrentWritesOfOneVersionAcceptExactlyOne) {
    const std::string token = DeviceLogin("dev-1");
    ASSERT_EQ(Status(Save(token, "race", "k", "start", "-1")), 200);
    const int writers = 6;
    std::vector<int> statuses(writers, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i)
        threads.emplace_back([&, i] {
            // Each thread has its own client, so the requests travel on separate connections and
            // can overlap.
            httplib::Client c("127.0.0.1", service->Port());
            json body = {
                {"collection", "race"}, {"key", "k"}, {"value", "writer " + std::to_string(i)}};
            auto r =
                c.Post("/v1/saves", {{"Authorization", "Bearer " + token}, {"data-version", "1"}},
                       body.dump(), "application/json");
            statuses[static_cast<size_t>(i)] = Status(r);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), writers - 1);
    // Version 2 confirms that the slot advanced once.
    EXPECT_EQ(BodyJson(Load(token, "race", "k"))[0]["version"], 2);
}

// A TEST_P body runs only through such a line. The suites are instantiated by name, so each alias
// of the fixture needs its own, and BackendName labels the runs.
INSTANTIATE_TEST_SUITE_P(Backends, Logins, ::testing::ValuesIn(TEST_BACKENDS), BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, Checks, ::testing::ValuesIn(TEST_BACKENDS), BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, Saves, ::testing::ValuesIn(TEST_BACKENDS), BackendName);

}  // namespace
}  // namespace testsupport
