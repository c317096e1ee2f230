// The engine's HTTP client against a real server on 127.0.0.1: what goes on
// the wire, what the completion sees, and that completions run from frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/net/HttpClient.h"
#include "tests/engine/net/LoopbackServer.h"
#include "tests/support/EngineTest.h"

namespace {

using quorvel::engine::HttpClient;
using quorvel::engine::HttpRequest;
using quorvel::engine::HttpResponse;

class HttpClientTest : public testsupport::EngineTest {
protected:
    // Runs frames until `done` holds; the short pause only lets the server
    // thread answer, it waits for no time-out.
    template <typename Pred>
    bool PumpUntil(Pred done, double maxSeconds = 10) {
        // The deadline uses the system's steady clock because the server thread answers in real
        // time, whatever time the frames are given.
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
        // The condition is tested before the deadline and before any frame, so one that already
        // holds returns true without running a frame.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            RunFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    HttpResponse Exchange(HttpRequest req) {
        std::optional<HttpResponse> got;
        // The completion copies the response out, because the reference it receives need not
        // outlive the call.
        HttpClient::Send(std::move(req), [&](const HttpResponse& r) { got = r; });
        EXPECT_TRUE(PumpUntil([&] { return got.has_value(); }));
        // After a time-out the expectation above has already failed the test; the empty response
        // lets the caller go on without reading an empty optional.
        return got.value_or(HttpResponse{});
    }

    // Each test gets its own server with an empty record, so the counts of seen requests start at
    // zero. Without a handler it answers 200 with "{}".
    testsupport::LoopbackServer server;
};

TEST_F(HttpClientTest, GetCarriesHeadersAndNoBody) {
    server.SetHandler([](const httplib::Request&, httplib::Response& res) {
        res.set_content("[1,2]", "application/json");
    });
    HttpRequest req;
    req.url = server.Url() + "/items?a=1&b=x";
    req.SetHeader("Content-Type", "application/json");
    HttpResponse r = Exchange(req);

    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "[1,2]");
    EXPECT_EQ(r.error, "");
    EXPECT_FALSE(r.networkError);
    auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    // The target is compared as sent, so the query must arrive with its order and its separators
    // unchanged.
    EXPECT_EQ(seen[0].target, "/items?a=1&b=x");
    EXPECT_EQ(seen[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].body, "");
    // A GET may leave Content-Length out or send it as 0; any other value would announce a body.
    EXPECT_FALSE(seen[0].HasHeader("Content-Length") && seen[0].Header("Content-Length") != "0");
}

TEST_F(HttpClientTest, PostSendsTheRawBodyWithOneValuePerHeader) {
    HttpRequest req;
    req.method = "POST";
    req.url = server.Url() + "/v1/saves";
    req.SetHeader("Content-Type", "text/plain");
    req.SetHeader("data-version", "7");
    req.SetHeader("content-type", "application/json");  // replaces, whatever the case
    // Large enough that a client would otherwise ask for "100 Continue".
    std::string body = "{\"value\":\"" + std::string(4000, 'x') + "\",\"u\":\"\xc3\xa9\"}";
    req.body = body;
    HttpResponse r = Exchange(req);

    EXPECT_EQ(r.status, 200);
    auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    // The whole body must match byte for byte, including the two-byte "é" near its end, so nothing
    // may re-encode or cut it.
    EXPECT_EQ(seen[0].body, body);
    // The server keeps headers in a multimap that ignores case, so a leftover "text/plain" entry
    // would make this 2.
    EXPECT_EQ(seen[0].headers.count("Content-Type"), 1u);
    EXPECT_EQ(seen[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].Header("data-version"), "7");
    // With this header the client would hold the body back until the server sent an interim
    // answer, which costs an extra round trip.
    EXPECT_FALSE(seen[0].HasHeader("Expect"));
}

TEST_F(HttpClientTest, HeaderWithALineBreakIsDroppedAndNotLogged) {
    // Capturing begins before the header is set, so a message about dropping it is covered too.
    quorvel::engine::LogCapture log;
    HttpRequest req;
    req.url = server.Url() + "/x";
    // Sent as it stands, the line break would end this header and turn the rest into a header of
    // its own. The whole header is dropped, not just the part after the break, so Authorization is
    // missing as well.
    req.SetHeader("Authorization", "Bearer secret\r\nX-Injected: 1");
    req.SetHeader("X-Kept", "yes");
    Exchange(req);

    auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].HasHeader("X-Injected"));
    EXPECT_FALSE(seen[0].HasHeader("Authorization"));
    EXPECT_EQ(seen[0].Header("X-Kept"), "yes");
    EXPECT_FALSE(log.Contains("secret"));
}

TEST_F(HttpClientTest, CompletionRunsFromALaterFrameNeverInsideSend) {
    bool done = false;
    std::thread::id ranOn;
    HttpRequest req;
    req.url = server.Url() + "/x";
    HttpClient::Send(req, [&](const HttpResponse&) {
        done = true;
        ranOn = std::this_thread::get_id();
    });
    // No frame has run since Send, so even a very quick answer must not have reached the
    // completion yet.
    EXPECT_FALSE(done);
    EXPECT_EQ(HttpClient::Pending(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    // Completions run on the thread that runs the frames, so they can touch the test's variables
    // without a lock.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(HttpClient::Pending(), 0u);
}

// A driver that sleeps in Wait between frames wakes for the answer, not for
// the end of its bound: with a bound of 20 s per wait, the exchange ends
// within the test's deadline only if the sockets wake it.
TEST_F(HttpClientTest, WaitWakesWhenATransferHasSomethingToDo) {
    server.SetHandler([](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    std::optional<HttpResponse> got;
    HttpRequest req;
    req.url = server.Url() + "/wait";
    HttpClient::Send(req, [&](const HttpResponse& r) { got = r; });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    int waits = 0;
    while (!got && std::chrono::steady_clock::now() < until) {
        // One wait that slept to its bound of 20 s would overrun the 15 s deadline. Waiting does
        // not deliver the answer by itself; the frame after it runs the completion.
        HttpClient::Wait(20000);
        ++waits;
        RunFrames(1);
    }
    ASSERT_TRUE(got.has_value()) << "Wait slept through the transfer";
    EXPECT_EQ(got->body, "ok");
    // This guards against the opposite failure: a Wait that returned at once while the transfer
    // was idle would spin through far more rounds.
    EXPECT_LE(waits, 50);
    HttpClient::Wait(20000);  // nothing in flight: returns at once
}

TEST_F(HttpClientTest, ErrorStatusesCarryBodyAndStatusLine) {
    struct Case {
        int status;
        std::string body;
        std::string error;
    };
    // The two 403 cases differ only in their body and expect the same error text, so the text
    // comes from the status line and never from the body.
    const Case cases[] = {
        {403, "Forbidden", "HTTP/1.1 403 Forbidden"},
        {403, "", "HTTP/1.1 403 Forbidden"},
        {401, "{\"error\":\"no\"}", "HTTP/1.1 401 Unauthorized"},
        {500, "boom", "HTTP/1.1 500 Internal Server Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The case is captured by value because the handler runs on the server's thread and stays
        // installed after this round of the loop.
        server.SetHandler([c](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            res.body = c.body;
        });
        HttpRequest req;
        req.url = server.Url() + "/e";
        HttpResponse r = Exchange(req);
        EXPECT_EQ(r.status, c.status);
        // A status of 400 or more is an answer that did arrive, so it counts as an HTTP error and
        // not as a network error.
        EXPECT_TRUE(r.httpError());
        EXPECT_FALSE(r.networkError);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST_F(HttpClientTest, UnreachablePortIsANetworkErrorWithStatusZero) {
    HttpRequest req;
    req.url =
        "http://127.0.0.1:" + std::to_string(testsupport::LoopbackServer::ClosedPort()) + "/x";
    // The port was bound and released again, so the connection is refused. With no answer there is
    // no status to report, hence 0 together with an error text.
    HttpResponse r = Exchange(req);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.networkError);
    EXPECT_NE(r.error, "");
    EXPECT_EQ(r.body, "");
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreSpoken) {
    HttpRequest req;
    req.url = "file:///etc/hostname";
    // The refusal comes through the completion like any other failure. An empty body shows that
    // the local file was not read.
    HttpResponse r = Exchange(req);
    EXPECT_TRUE(r.networkError);
    EXPECT_EQ(r.body, "");
}

TEST_F(HttpClientTest, CancelledTransferNeverCompletes) {
    bool cancelledRan = false, otherRan = false;
    HttpRequest req;
    req.url = server.Url() + "/x";
    int id = HttpClient::Send(req, [&](const HttpResponse&) { cancelledRan = true; });
    // The second request serves as a marker: once it has completed, frames have run long enough
    // for the first to have shown itself, had it not been cancelled.
    HttpClient::Send(req, [&](const HttpResponse&) { otherRan = true; });
    HttpClient::Cancel(id);
    ASSERT_TRUE(PumpUntil([&] { return otherRan; }));
    EXPECT_FALSE(cancelledRan);
    // A cancelled transfer must leave the count too, or code that waits for zero would never
    // finish.
    EXPECT_EQ(HttpClient::Pending(), 0u);
}

TEST_F(HttpClientTest, ThrowingCompletionIsLoggedAndLaterRequestsGoOn) {
    quorvel::engine::LogCapture log;
    HttpRequest req;
    req.url = server.Url() + "/x";
    bool threw = false;
    HttpClient::Send(req, [&](const HttpResponse&) {
        // Set before the throw, because the pump below waits for this flag and nothing after the
        // throw runs.
        threw = true;
        throw std::runtime_error("boom");
    });
    ASSERT_TRUE(PumpUntil([&] { return threw; }));
    EXPECT_TRUE(log.Has("HTTP completion failed: boom"));
    // A full exchange after the exception shows that it left the client able to send and complete
    // requests.
    HttpResponse r = Exchange(req);
    EXPECT_EQ(r.status, 200);
}

TEST_F(HttpClientTest, CompletionMayStartTheNextRequest) {
    HttpRequest req;
    req.url = server.Url() + "/chain";
    int completed = 0;
    // The function captures itself by reference so that it can pass itself on. It has to outlive
    // the whole chain, which the pump below ensures by waiting for the last completion.
    std::function<void(const HttpResponse&)> next = [&](const HttpResponse&) {
        // The first and second completions each send another request and the third stops, which
        // makes three requests in all.
        if (++completed < 3)
            HttpClient::Send(req, next);
    };
    HttpClient::Send(req, next);
    ASSERT_TRUE(PumpUntil([&] { return completed == 3; }));
    EXPECT_EQ(server.Count(), 3u);
}

// A server whose certificate nobody vouches for must be refused.
TEST_F(HttpClientTest, TlsPeerIsVerified) {
    std::string key = dataDir + "/key.pem", cert = dataDir + "/cert.pem";
    std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout " + key +
        " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "openssl is needed to make a throwaway certificate";
    // The certificate is self-signed, so no authority the client knows stands behind it, although
    // the server itself is set up properly.
    httplib::SSLServer tls(cert.c_str(), key.c_str());
    ASSERT_TRUE(tls.is_valid());
    bool served = false;
    tls.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        served = true;
        res.set_content("secret", "text/plain");
    });
    // Binding happens before the thread starts, so the port is known here. The loop below then
    // waits until the server accepts, since an earlier stop() would have no effect and the join
    // would hang.
    int port = tls.bind_to_any_port("127.0.0.1");
    std::thread t([&] { tls.listen_after_bind(); });
    while (!tls.is_running())
        std::this_thread::yield();

    HttpRequest req;
    req.url = "https://127.0.0.1:" + std::to_string(port) + "/x";
    HttpResponse r = Exchange(req);
    tls.stop();
    // The handler writes its flag on the server's thread; joining first makes the read below well
    // ordered.
    t.join();

    EXPECT_TRUE(r.networkError);
    EXPECT_NE(r.error, "");
    EXPECT_EQ(r.body, "");
    // The client has to give up during the handshake, before it sends the request, so the handler
    // never runs.
    EXPECT_FALSE(served);
}

}  // namespace
