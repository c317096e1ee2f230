// The service's listener under clients that misbehave: half requests and idle
// connections by the dozen, garbage, compressed bodies that inflate past the
// body limit, and the request shapes it must still frame right.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RawConnection.h"
#include "ServiceFixture.h"

namespace testsupport {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Far below how long a held worker used to keep a request waiting (its
// read time-out of 10 s), far above what an answer takes.
constexpr auto ANSWER_DEADLINE = 3s;

// Connect, read and write each time out after the same 3 s, so a request that no worker picks up
// comes back as an empty result with an error to print, and the test fails instead of hanging.
std::unique_ptr<httplib::Client> Impatient(int port) {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
    c->set_connection_timeout(ANSWER_DEADLINE);
    c->set_read_timeout(ANSWER_DEADLINE);
    c->set_write_timeout(ANSWER_DEADLINE);
    return c;
}

// Passing true as the third argument marks this as the last input, which makes the compressor
// finish the gzip stream. Output arrives in pieces through the callback, and returning true asks
// for the next one.
std::string Gzip(const std::string& text) {
    httplib::detail::gzip_compressor gzip;
    std::string out;
    gzip.compress(text.data(), text.size(), true, [&](const char* data, size_t n) {
        out.append(data, n);
        return true;
    });
    return out;
}

// Gives each test a service of its own on SQLite. The fatal assertion in SetUp keeps the test body
// from running when the service did not come up, so the tests may use service without checking it
// again.
class Listener : public ::testing::Test, public ServiceFixture {
protected:
    void SetUp() override {
        StartService(Backend::Sqlite);
        ASSERT_TRUE(service) << failure;
    }
    void TearDown() override { StopService(); }
};

// Ties up 64 connections in three ways (22 with half a head, 21 with half a body, 21 idle) and
// then expects ordinary requests to be answered within the deadline. A listener that parks a
// thread on each unfinished request would run out of threads here.
TEST_F(Listener, HalfRequestsAndIdleConnectionsStarveNobody) {
    const int port = service->Port();
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 64; ++i) {
        auto c = std::make_unique<RawConnection>(port);
        ASSERT_TRUE(c->Connected());
        switch (i % 3) {
            case 0:  // half a head
                ASSERT_TRUE(c->Send("POST /v1/auth/device HTTP/1.1\r\nHost: a\r\nContent-Len"));
                break;
            case 1:  // the head and half the body
                // The head promises 100 bytes and only 5 follow, so the service is left waiting
                // for the other 95.
                ASSERT_TRUE(
                    c->Send("POST /v1/auth/device HTTP/1.1\r\nHost: a\r\nContent-Length: "
                            "100\r\n\r\n{\"dev"));
                break;
            default:  // one answer, then idle on keep-alive
                ASSERT_TRUE(c->Send("GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n"));
                // Reading the answer proves that the request was served, so this connection really
                // is idle and not still queued.
                ASSERT_TRUE(c->ReadAnswer(ANSWER_DEADLINE)) << "idle connection " << i;
                break;
        }
        // The vector keeps the connections open to the end of the test; if they were dropped in
        // the loop, nothing would be held while the requests below run.
        held.push_back(std::move(c));
    }

    auto client = Impatient(port);
    auto health = client->Get("/healthz");
    ASSERT_TRUE(health) << "healthz: " << httplib::to_string(health.error());
    EXPECT_EQ(health->status, 200);
    auto login = client->Post("/v1/auth/device",
                              json{{"device_id", "while-held"},
                                   {"env", 2},
                                   {"game_id", GAME},
                                   {"public_key", KEY},
                                   {"platform", 8}}
                                  .dump(),
                              "application/json");
    ASSERT_TRUE(login) << "login: " << httplib::to_string(login.error());
    EXPECT_EQ(login->status, 200);

    // A malformed request line is answered without waiting for more.
    RawConnection garbage(port);
    // Only one line is sent and no blank line follows, so the 400 has to come from the request
    // line alone; waiting for a complete head would run into the deadline.
    ASSERT_TRUE(garbage.Send("NOT HTTP AT ALL\r\n"));
    auto answer = garbage.ReadAnswer(ANSWER_DEADLINE);
    ASSERT_TRUE(answer) << "no answer to a malformed request line";
    EXPECT_EQ(StatusOf(*answer), 400);
    EXPECT_TRUE(garbage.ClosedWithin(ANSWER_DEADLINE));
}

// Sends each oversized body under five encoding labels, once to a route without a token and once
// with one, and expects the same 415 for all ten requests. The status matters: a 413 or a JSON
// error would mean that the body was inflated or parsed first.
TEST_F(Listener, CompressedBodiesAreRefusedWithAndWithoutAToken) {
    const std::string token = DeviceLogin("bomb-owner");
    ASSERT_FALSE(token.empty());
    // 8 MiB of one letter: 8 KiB compressed, eight times the body limit inflated.
    const std::string filler(8 * 1024 * 1024, 'A');
    struct Case {
        const char* path;
        json body;
        bool withToken;
    };
    const Case cases[] = {
        {"/v1/auth/device",
         {{"device_id", filler},
          {"env", 2},
          {"game_id", GAME},
          {"public_key", KEY},
          {"platform", 8}},
         false},
        {"/v1/saves", {{"collection", "c"}, {"key", "bomb"}, {"value", filler}}, true},
    };
    for (const Case& c : cases) {
        const std::string bomb = Gzip(c.body.dump());
        // Guards the premise of the test: on the wire the body is far below the limit, so its
        // transferred size cannot be the reason for a refusal.
        ASSERT_LT(bomb.size(), 64u * 1024);
        // The bytes are gzip under every label, even "br" and "deflate", so the refusal has to
        // follow from the header and not from decoding. The upper-case name and the list with
        // identity check that the header is not merely compared with one exact spelling.
        for (const char* encoding : {"gzip", "deflate", "br", "GZIP", "gzip, identity"}) {
            httplib::Headers headers = {{"Content-Encoding", encoding}, {"data-version", "-1"}};
            if (c.withToken)
                headers.emplace("Authorization", "Bearer " + token);
            // A new client for each request keeps one refusal from affecting the connection of the
            // next.
            auto client = Impatient(service->Port());
            auto r = client->Post(c.path, headers, bomb, "application/json");
            ASSERT_TRUE(r) << c.path << " " << encoding << ": " << httplib::to_string(r.error());
            EXPECT_EQ(r->status, 415) << c.path << " " << encoding;
            EXPECT_EQ(r->body, "UnsupportedContentEncoding") << c.path << " " << encoding;
        }
    }
    // The status alone would not show a write made before the refusal, so the collection is read
    // back; none of the five refused saves may have left an entry.
    auto loaded = Load(token, "c");
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(BodyJson(loaded).empty())
        << "the bomb was stored: " << loaded->body.size() << " bytes";

    // "identity" is no encoding at all.
    auto plain = Post("/v1/saves", {{"collection", "c"}, {"key", "small"}, {"value", "ok"}}, token,
                      {{"Content-Encoding", "identity"}, {"data-version", "-1"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 200);
}

// Checks where the service believes one request ends and the next begins. Most cases put a health
// request behind the shape under test: if a byte too many or too few is consumed, that second
// request is misread and its status is wrong.
TEST_F(Listener, FramesEveryShapeOfRequestOnOneConnection) {
    const std::string login = json{
        {"device_id", "framed"},
        {"env", 2},
        {"game_id", GAME},
        {"public_key", KEY},
        {"platform", 8}}.dump();
    const std::string health = "GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n";
    // A chunk's size line is bare hexadecimal, so a body of 100 bytes is announced as "64". The
    // buffer has ample room for the 16 digits of a 64-bit size.
    auto hex = [](size_t n) {
        char text[32];
        std::snprintf(text, sizeof text, "%zx", n);
        return std::string(text);
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> statuses;  // answers in order, the connection kept
    };
    // In the last case the four body bytes must be skipped although the request is refused; left
    // in the stream, they would turn the next request line into "abcdGET /healthz".
    const Case cases[] = {
        {"two pipelined", health + health, {200, 200}},
        {"empty lines between requests", "\r\n" + health + "\r\n\r\n" + health, {200, 200}},
        {"chunked body",
         "POST /v1/auth/device HTTP/1.1\r\nHost: a\r\nContent-Type: application/json\r\n"
         "Transfer-Encoding: chunked\r\n\r\n" +
             hex(login.size()) + "\r\n" + login + "\r\n0\r\n\r\n" + health,
         {200, 200}},
        {"refused encoded body, then the next request",
         "POST /v1/auth/device HTTP/1.1\r\nHost: a\r\nContent-Encoding: gzip\r\nContent-Length: "
         "4\r\n\r\n"
         "abcd" +
             health,
         {415, 200}},
    };
    for (const Case& c : cases) {
        RawConnection conn(service->Port());
        // All requests of a case go out in one call, so the later ones may already have arrived
        // while the first is being handled.
        ASSERT_TRUE(conn.Send(c.bytes)) << c.name;
        for (int status : c.statuses) {
            auto answer = conn.ReadAnswer(ANSWER_DEADLINE);
            ASSERT_TRUE(answer) << c.name;
            EXPECT_EQ(StatusOf(*answer), status) << c.name << ": " << *answer;
        }
    }

    // Refusals that end the connection.
    const std::pair<const char*, std::pair<std::string, int>> closing[] = {
        {"declared over the limit",
         {"POST /v1/saves HTTP/1.1\r\nHost: a\r\nContent-Length: 2000000\r\n\r\n", 413}},
        {"length and chunked",
         {"POST /v1/saves HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
          400}},
        {"binary garbage", {std::string("\x16\x03\x01\x00\xa5", 5), 400}},
    };
    // The first request declares 2,000,000 bytes but sends none, so 413 must be decided from the
    // head. The binary one is built with an explicit length because it contains a zero byte, at
    // which a plain C string would end after 3 of its 5 bytes.
    for (const auto& [name, request] : closing) {
        RawConnection conn(service->Port());
        ASSERT_TRUE(conn.Send(request.first)) << name;
        auto answer = conn.ReadAnswer(ANSWER_DEADLINE);
        ASSERT_TRUE(answer) << name;
        EXPECT_EQ(StatusOf(*answer), request.second) << name << ": " << *answer;
        // After these refusals the start of a next request cannot be relied on, so the connection
        // must close, unlike after the 415 above, where the body length was known.
        EXPECT_TRUE(conn.ClosedWithin(ANSWER_DEADLINE)) << name;
    }

    // A client that waits for 100 Continue gets it once, then its answer.
    RawConnection careful(service->Port());
    // Only the head is sent; the body is held back until the interim answer arrives, so a service
    // that silently waits for the body fails at the next read.
    ASSERT_TRUE(careful.Send(
        "POST /v1/auth/device HTTP/1.1\r\nHost: a\r\nContent-Type: application/json\r\n"
        "Expect: 100-continue\r\nContent-Length: " +
        std::to_string(login.size()) + "\r\n\r\n"));
    auto go = careful.ReadAnswer(ANSWER_DEADLINE);
    ASSERT_TRUE(go);
    EXPECT_EQ(StatusOf(*go), 100);
    ASSERT_TRUE(careful.Send(login));
    // A second 100 would be read here in place of the final answer and fail the status check. The
    // token in the body shows that the login sent late was really parsed.
    auto done = careful.ReadAnswer(ANSWER_DEADLINE);
    ASSERT_TRUE(done);
    EXPECT_EQ(StatusOf(*done), 200) << *done;
    EXPECT_NE(BodyOf(*done).find("accessToken"), std::string::npos);
}

// A service whose listener settings a test changes before it serves.
class TunedService {
public:
    // Creates the service without starting it, so a test can change settings through Http() and
    // then call Start itself. If the registry or the service cannot be made, service stays null
    // and failure holds the reason, which the tests assert on first.
    TunedService() {
        char pattern[] = "/tmp/qvtuned-XXXXXX";
        // mkdtemp writes the generated name over the X characters, which is why the pattern is a
        // writable array and not a pointer to a literal.
        m_dir = ::mkdtemp(pattern);
        std::string error;
        auto registry = devserver::GameRegistry::FromJson(
            json{{"games", {{{"game_id", GAME}, {"public_key", KEY}}}}}, m_dir, error);
        devserver::Options options;
        // Port 0 lets the system choose a free port, so tests ask Port() for the real one after
        // Start.
        options.port = 0;
        options.data = m_dir / "data";
        if (registry)
            service = devserver::Service::Create(options, std::move(*registry), error);
        failure = error;
    }
    // The order matters: the service is stopped and destroyed before its data directory is removed
    // from under it. Removal reports errors through the error code, so a leftover file does not
    // throw out of the destructor.
    ~TunedService() {
        if (service)
            service->Stop();
        service.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::unique_ptr<devserver::Service> service;
    std::string failure;

private:
    std::filesystem::path m_dir;
};

// The deadline must cover the head as a whole. Bytes come about 100 ms apart, so a 300 ms timer
// restarted by each byte would never expire, while one counted from the start ends the request
// after about three or four rounds.
TEST(ListenerDeadlines, AHeadThatNeverEndsIsAnsweredAtTheHeadDeadline) {
    TunedService tuned;
    ASSERT_TRUE(tuned.service) << tuned.failure;
    devserver::http::ConnectionServer::Limits limits;
    limits.head = std::chrono::milliseconds(300);
    tuned.service->Http().SetLimits(limits);
    std::string error;
    ASSERT_TRUE(tuned.service->Start(error)) << error;
    RawConnection slow(tuned.service->Port());
    // A byte at a time, never the blank line: each byte alone is in time.
    ASSERT_TRUE(slow.Send("GET /healthz HTTP/1.1\r\n"));
    std::optional<std::string> answer;
    // Sixty rounds of up to 100 ms bound the test to about 6 s if no answer ever comes.
    for (int i = 0; i < 60 && !answer; ++i) {
        if (!slow.Send("X"))
            break;
        answer = slow.ReadAnswer(100ms);
    }
    ASSERT_TRUE(answer) << "a trickling head was never cut off";
    EXPECT_EQ(StatusOf(*answer), 408);
}

// Fills all three workers with keep-alive connections and then opens a fourth. The client gives up
// after 3 s, before the 5 s keep-alive time frees a worker by itself, so success means that a
// thread was released early.
TEST(ListenerWorkers, AnIdleConnectionGivesItsThreadUpWhenAllAreTaken) {
    TunedService tuned;
    ASSERT_TRUE(tuned.service) << tuned.failure;
    constexpr size_t WORKERS = 3;
    tuned.service->Http().UseWorkers(1, WORKERS);
    std::string error;
    ASSERT_TRUE(tuned.service->Start(error)) << error;
    const int port = tuned.service->Port();
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (size_t i = 0; i < WORKERS; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(idle.back()->Send("GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n"));
        // Waiting for each answer before opening the next connection makes sure that every one has
        // been served and has gone idle.
        ASSERT_TRUE(idle.back()->ReadAnswer(ANSWER_DEADLINE)) << "idle connection " << i;
    }
    // Every worker now waits on an idle connection for up to the keep-alive
    // time (5 s); a new one must not wait for that.
    auto client = Impatient(port);
    auto health = client->Get("/healthz");
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    EXPECT_EQ(health->status, 200);
    // At least one idle connection must have been closed to make room; which one is left open. The
    // wait is 200 ms each, 600 ms in all, to stay short of the keep-alive time, whose normal
    // expiry would also close them.
    size_t closed = 0;
    for (auto& c : idle)
        closed += c->ClosedWithin(std::chrono::milliseconds(200)) ? 1 : 0;
    EXPECT_GE(closed, 1u);
}

}  // namespace
}  // namespace testsupport
