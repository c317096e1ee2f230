// The serial backend request queue against a loopback server: order, outcome
// classification, token rewrite, and the saved form across a restart.
#include <gtest/gtest.h>

#include "quorvel/client/http/QuorvelApiRequest.h"
#include "quorvel/client/http/Settings.h"
#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/Prefs.h"
#include "tests/client/http/BackendTest.h"

namespace {

using quorvel::ApiError;
using quorvel::OrderedJson;
using quorvel::QuorvelApiRequest;

// Runs the request queue that Start() sets up against an in-process server, so a test can compare
// what it enqueued with what came over the wire. Record() stores each outcome under the request's
// name, while Paths() and server.Seen() give the server's side. Requests are enqueued without
// waiting and Drain() then works them off, so checks of outcomes belong after it. A second Start()
// plays the next launch of the app and picks up the saved form that Prefs holds at that moment.
class RequestQueueTest : public testsupport::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        Start();
    }

    /// A callback that records the outcome and the order of completions.
    quorvel::ApiCallback Record(const std::string& name) {
        // The name is copied because the string given to Record() is a temporary that is gone
        // before the answer comes. The fixture is captured by pointer, so the callback must not
        // run after it has been destroyed.
        return [this, name](const std::optional<ApiError>& e, const std::optional<std::string>& t) {
            completed.push_back(name);
            seenWhenDone[name] = server.Count();
            if (e)
                errors.insert_or_assign(name, *e);
            if (t)
                texts[name] = *t;
        };
    }

    static quorvel::ApiBody Body(OrderedJson j) {
        return std::make_shared<OrderedJson>(std::move(j));
    }

    std::vector<std::string> Paths() {
        std::vector<std::string> out;
        for (auto& r : server.Seen())
            out.push_back(r.path);
        return out;
    }

    std::vector<std::string> completed;
    std::map<std::string, size_t> seenWhenDone;
    std::map<std::string, ApiError> errors;
    std::map<std::string, std::string> texts;
};

TEST_F(RequestQueueTest, GetGoesOutAtOnceWithContentTypeAndNoBody) {
    server.SetHandler([](const httplib::Request&, httplib::Response& res) {
        res.set_content("[1]", "application/json");
    });
    QuorvelApiRequest("/v1/things?x=1", nullptr, Record("a")).Get();
    // Handed to the HTTP client inside the enqueue call.
    EXPECT_EQ(quorvel::engine::HttpClient::Pending(), 1u);
    ASSERT_TRUE(Drain());

    auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/v1/things?x=1");
    EXPECT_EQ(seen[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].body, "");
    EXPECT_EQ(texts["a"], "[1]");
    EXPECT_FALSE(errors.count("a"));
}

TEST_F(RequestQueueTest, MethodFollowsTheBodyAndTheBodyIsSerialisedAtSendTime) {
    auto body = Body({{"b", 1}, {"a", "x"}});
    // Occupies the queue, so the two requests behind it wait. Without it the POST would be handed
    // over inside its own enqueue call, and the later change to the body would come too late.
    QuorvelApiRequest("/first", nullptr, Record("first")).Get();
    QuorvelApiRequest("/posted-with-get", body, Record("p")).Get();
    QuorvelApiRequest("/got-with-post", nullptr, Record("g")).Post();
    (*body)["later"] = true;  // changed while waiting
    ASSERT_TRUE(Drain());

    auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 3u);
    // The body decides the method, not the call: Get() with a body goes out as POST, and Post()
    // with a null body goes out as GET.
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].body, R"({"b":1,"a":"x","later":true})");
    EXPECT_EQ(seen[2].method, "GET");
    EXPECT_EQ(seen[2].body, "");
}

TEST_F(RequestQueueTest, RequestsGoOutStrictlyOneAfterAnother) {
    QuorvelApiRequest("/one", nullptr, Record("one")).Get();
    QuorvelApiRequest("/two", nullptr, Record("two")).Get();
    QuorvelApiRequest("/three", nullptr, Record("three")).Get();
    // Enqueueing into a busy queue starts no second transfer.
    EXPECT_EQ(quorvel::engine::HttpClient::Pending(), 1u);
    ASSERT_TRUE(Drain());

    EXPECT_EQ(completed, (std::vector<std::string>{"one", "two", "three"}));
    // When a completion ran, the server had seen no later request.
    EXPECT_EQ(seenWhenDone["one"], 1u);
    EXPECT_EQ(seenWhenDone["two"], 2u);
    EXPECT_EQ(seenWhenDone["three"], 3u);
}

TEST_F(RequestQueueTest, ImportantRequestsGoNextAndInReverseOrderAmongThemselves) {
    struct Case {
        std::vector<std::pair<std::string, bool>> enqueued;  // after "/busy" is in flight
        std::vector<std::string> wire;
    };
    // With /busy in flight, an important request goes to the front of the waiting ones. In the
    // second case /i1 moves ahead of /waiting, and then /i2 moves ahead of both, so the later
    // important request overtakes the earlier one.
    const Case cases[] = {
        {{{"/waiting", false}, {"/important", true}}, {"/busy", "/important", "/waiting"}},
        {{{"/waiting", false}, {"/i1", true}, {"/i2", true}}, {"/busy", "/i2", "/i1", "/waiting"}},
    };
    for (const Case& c : cases) {
        // The server's record runs on across the cases, so each one looks only at what came after
        // this count: 0 for the first case and 3 for the second, whose slice then holds four
        // paths.
        size_t before = server.Count();
        QuorvelApiRequest("/busy", nullptr, nullptr).Get();
        for (auto& [path, important] : c.enqueued) {
            QuorvelApiRequest r(path, nullptr, nullptr);
            if (important)
                r.MarkImportant();
            r.Get();
        }
        ASSERT_TRUE(Drain());
        auto paths = Paths();
        EXPECT_EQ(std::vector<std::string>(paths.begin() + static_cast<long>(before), paths.end()),
                  c.wire);
    }
}

TEST_F(RequestQueueTest, FailuresCarryStatusAndTextOrTheClientsErrorText) {
    struct Case {
        int status;
        std::string body;
        int code;
        std::string message;
    };
    // A non-empty answer body becomes the error message as it is. With an empty one the message
    // falls back to the status line, so 403 without a body gives "HTTP/1.1 403 Forbidden".
    const Case cases[] = {
        {403, "Forbidden", 403, "Forbidden"},
        {403, "", 403, "HTTP/1.1 403 Forbidden"},
        {413, "PayloadTooLarge", 413, "PayloadTooLarge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Cleared so that an error left by the case before cannot satisfy the check below.
        errors.clear();
        server.SetHandler([c](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            res.body = c.body;
        });
        QuorvelApiRequest("/x", nullptr, Record("x")).Get();
        ASSERT_TRUE(Drain());
        ASSERT_TRUE(errors.count("x"));
        EXPECT_EQ(errors.at("x").GetCode(), c.code);
        EXPECT_EQ(errors.at("x").GetMessage(), c.message);
        EXPECT_FALSE(texts.count("x"));
    }
}

TEST_F(RequestQueueTest, UnreachableServerGivesTheClientsStatusAndErrorText) {
    // Set after the fixture has already called Start(), so this works only as long as the address
    // is looked up when a request is made or sent and not once at start-up.
    quorvel::engine::Settings::Set(
        "api_url", "http://127.0.0.1:" + std::to_string(testsupport::LoopbackServer::ClosedPort()));
    QuorvelApiRequest("/x", nullptr, Record("x")).Get();
    QuorvelApiRequest("/y", nullptr, Record("y")).Get();
    ASSERT_TRUE(Drain());
    ASSERT_TRUE(errors.count("x"));
    // No HTTP answer came, so there is no status and the code is 0. The wording of the message
    // belongs to the HTTP client and is only checked for being there.
    EXPECT_EQ(errors.at("x").GetCode(), 0);
    EXPECT_NE(errors.at("x").GetMessage(), "");
    // Not retried, and the queue went on.
    EXPECT_EQ(completed, (std::vector<std::string>{"x", "y"}));
}

TEST_F(RequestQueueTest, TokenUpdateRewritesWaitingAuthorisedRequestsOnly) {
    // Handed over inside this call, so its headers are out of the queue's reach by the time the
    // token changes.
    QuorvelApiRequest("/in-flight", nullptr, nullptr).SetToken("old").Get();
    QuorvelApiRequest("/waiting", nullptr, nullptr).SetToken("old").Get();
    // Has no Authorization header. The update replaces the header where there is one and must not
    // add it here.
    QuorvelApiRequest("/login", nullptr, nullptr).Get();
    quorvel::QuorvelApiRequestsManager::UpdateTokenForRequests("new");
    ASSERT_TRUE(Drain());

    auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Header("Authorization"), "Bearer old");  // already handed over
    EXPECT_EQ(seen[1].Header("Authorization"), "Bearer new");
    EXPECT_FALSE(seen[2].HasHeader("Authorization"));
}

TEST_F(RequestQueueTest, RequestFlagsAndHeaders) {
    QuorvelApiRequest plain("/p", nullptr, nullptr);
    EXPECT_TRUE(plain.SavePost());
    EXPECT_FALSE(plain.Important());
    EXPECT_EQ(plain.Url(), server.Url() + "/p");
    EXPECT_EQ(plain.Headers().at("Content-Type"), "application/json");

    // An empty token still produces the header, with nothing after the space; it does not remove
    // it.
    plain.SetToken("");
    EXPECT_EQ(plain.Headers().at("Authorization"), "Bearer ");
    plain.SetHeader("Authorization", "x");
    EXPECT_EQ(plain.Headers().size(), 2u);
    EXPECT_EQ(plain.Headers().at("Authorization"), "x");

    QuorvelApiRequest auth("/a", nullptr, nullptr);
    auth.MarkAsAuth();
    EXPECT_FALSE(auth.SavePost());
    EXPECT_TRUE(auth.Important());
}

TEST_F(RequestQueueTest, ThrowingCompletionStillFinishesTheRequest) {
    quorvel::engine::LogCapture log;
    QuorvelApiRequest("/bad", nullptr,
                      [](const std::optional<ApiError>&, const std::optional<std::string>&) {
                          throw std::runtime_error("cannot read");
                      })
        .Get();
    QuorvelApiRequest("/next", nullptr, Record("next")).Get();
    ASSERT_TRUE(Drain());
    // /next can only run once /bad has left the queue, so an exception in a completion must not
    // skip the step that moves the queue on.
    EXPECT_EQ(completed, (std::vector<std::string>{"next"}));
    EXPECT_TRUE(log.Has("[QuorvelApi] Request completion failed: cannot read"));
}

TEST_F(RequestQueueTest, SaveKeyNamesEnvironmentAndGame) {
    // Other tests write this key as a literal, here and in the payments tests, so a change to its
    // format has to be made in those places too.
    EXPECT_EQ(queue->LocalSaveKey(), "QV_API_SAVE_2_game1");
}

// Saveable requests waiting when the app goes away are written without their
// token and sent at the next start with the token stored then.
TEST_F(RequestQueueTest, SavedFormSurvivesARestartWithoutTheToken) {
    auto& prefs = quorvel::engine::Prefs::Instance();
    // Of the five requests three are saved. This one counts although it is already in flight,
    // because its answer has not come; the unsaveable one and the one sent with Get() are left
    // out.
    QuorvelApiRequest("/v1/in-flight", Body({{"n", 0}}), nullptr).SetToken("secret-old").Post();
    QuorvelApiRequest("/v1/saves", Body({{"collection", "c"}, {"value", "v"}}), nullptr)
        .SetToken("secret-old")
        .SetHeader("data-version", "3")
        .Post();
    QuorvelApiRequest("/v1/unsaveable", Body({{"n", 2}}), nullptr).MarkAsUnsaveable().Post();
    QuorvelApiRequest("/v1/get", nullptr, nullptr).Get();
    QuorvelApiRequest("/v1/bodiless", nullptr, nullptr).Post();  // saved: Post decides

    quorvel::engine::App::Pause();
    ASSERT_TRUE(prefs.HasKey(queue->LocalSaveKey()));
    std::string saved = prefs.GetString(queue->LocalSaveKey());
    EXPECT_EQ(saved.find("secret-old"), std::string::npos);
    EXPECT_EQ(saved.find("Authorization"), std::string::npos);
    auto list = OrderedJson::parse(saved);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2]["Url"], server.Url() + "/v1/bodiless");
    EXPECT_TRUE(list[2]["Body"].is_null());
    // Compared as text, which fixes the member names, their order and the headers that are kept:
    // data-version stays, the token does not.
    EXPECT_EQ(list[1].dump(), "{\"Url\":\"" + server.Url() +
                                  "/v1/saves\",\"Headers\":{\"Content-Type\":\"application/"
                                  "json\",\"data-version\":\"3\"},"
                                  "\"Body\":{\"collection\":\"c\",\"value\":\"v\"}}");

    // The process ends: the service object and its tasks are gone.
    quorvel::engine::GameObject::Destroy(host);
    RunFrames(1);

    quorvel::Settings::SetAccessToken(config.Environment, "fresh");
    Start();
    EXPECT_FALSE(prefs.HasKey(queue->LocalSaveKey()));
    ASSERT_TRUE(Drain());
    // The first run's request in flight may still reach the server, with its
    // old token; the restored ones carry the token stored now.
    std::vector<testsupport::SeenRequest> restored;
    for (auto& r : server.Seen()) {
        if (r.Header("Authorization") == "Bearer fresh")
            restored.push_back(r);
    }
    // The request that was in flight at the pause is sent again, so a server can see a saved
    // request twice. The order of the saved list is kept.
    ASSERT_EQ(restored.size(), 3u);
    EXPECT_EQ(restored[0].path, "/v1/in-flight");
    EXPECT_EQ(restored[1].path, "/v1/saves");
    EXPECT_EQ(restored[1].Header("data-version"), "3");
    EXPECT_EQ(restored[1].body, R"({"collection":"c","value":"v"})");
    EXPECT_EQ(restored[2].path, "/v1/bodiless");
    EXPECT_EQ(restored[2].method, "GET");
    // Sent: nothing is left to send a second time.
    EXPECT_FALSE(prefs.HasKey(queue->LocalSaveKey()));
}

TEST_F(RequestQueueTest, PeriodicSaveWaitsFiveSecondsAndStoredCopyLeavesWithItsRequest) {
    auto& prefs = quorvel::engine::Prefs::Instance();
    // A failing answer shows that the stored copy goes when its request is finished, not only when
    // it succeeded.
    server.SetHandler([](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    // Held back: the first request waits for frames that this test runs on
    // the manual clock without answering.
    QuorvelApiRequest("/v1/saves", Body({{"k", 1}}), nullptr).SetToken("t").Post();
    EXPECT_FALSE(queue->SaveIfDue());
    clock->Advance(5.5);
    EXPECT_TRUE(queue->SaveIfDue());
    EXPECT_TRUE(prefs.HasKey(queue->LocalSaveKey()));
    EXPECT_FALSE(queue->SaveIfDue());  // nothing changed since

    ASSERT_TRUE(Drain());
    EXPECT_FALSE(prefs.HasKey(queue->LocalSaveKey()));
}

TEST_F(RequestQueueTest, SavedRequestsForAnotherHostAreNotRestored) {
    auto& prefs = quorvel::engine::Prefs::Instance();
    // Written after SetUp() started the first service, so only the second Start() reads it. The
    // first entry differs from the configured server in host and port, the second matches.
    prefs.SetString("QV_API_SAVE_2_game1",
                    R"([{"Url":"http://127.0.0.2:1/steal","Headers":{},"Body":{}},)"
                    R"({"Url":")" +
                        server.Url() + R"(/v1/saves","Headers":{},"Body":{"a":1}}])");
    quorvel::Settings::SetAccessToken(config.Environment, "tok");
    Start();
    ASSERT_TRUE(Drain());
    auto seen = server.Seen();
    // A restored request is given the stored token, so an entry for another address has to be
    // dropped before that, or the token would go there too.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/v1/saves");
    EXPECT_EQ(seen[0].Header("Authorization"), "Bearer tok");
}

TEST_F(RequestQueueTest, UnreadableSavedFormIsDropped) {
    quorvel::engine::LogCapture log;
    quorvel::engine::Prefs::Instance().SetString("QV_API_SAVE_2_game1", "[{broken");
    Start();
    // Removed even though nothing could be read from it, or the next start would meet the same
    // text again.
    EXPECT_FALSE(quorvel::engine::Prefs::Instance().HasKey("QV_API_SAVE_2_game1"));
    EXPECT_EQ(quorvel::engine::HttpClient::Pending(), 0u);
    EXPECT_TRUE(
        log.Has("[QuorvelApi] The saved backend requests could not be read and were dropped"));
}

}  // namespace
