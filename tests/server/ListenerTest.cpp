// The service's listener under clients that misbehave: half requests and idle
// connections by the dozen, garbage, compressed bodies that inflate past the
// body limit, and the request shapes it must still frame right.
#include <gtest/gtest.h>
#include <httplib.h>

#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <cstdio>
#include <mutex>
#include <thread>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RawConnection.h"
#include "ServiceFixture.h"
#include "server/http/HeldAnswer.h"

namespace testsupport {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Far below how long a held worker used to keep a request waiting (its
// read time-out of 10 s), far above what an answer takes.
constexpr auto ANSWER_DEADLINE = 3s;

// A route that holds its worker until released: GET `path` answers `body`
// once Release() is called. WaitInside() is true once a request is held.
class HeldRoute {
public:
    HeldRoute(devserver::http::Router& routes, const std::string& path, std::string body) : m_body(std::move(body)) {
        routes.Get(path, [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(m_mutex);
            m_inside = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_release; });
            res.set_content(m_body, "text/plain");
        });
    }
    bool WaitInside() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_inside; });
    }
    void Release() {
        {
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_changed.notify_all();
    }

private:
    const std::string m_body;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inside = false, m_release = false;
};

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
        ASSERT_LT(bomb.size(), 64u * 1024);
        // Each list is sent as that many Content-Encoding lines: the one
        // that names an encoding may come after one that names none.
        const std::vector<std::vector<std::string>> encodings = {
            {"gzip"}, {"deflate"}, {"br"}, {"GZIP"}, {"gzip, identity"}, {"identity", "gzip"},
            {"identity, identity", "x-gzip"}};
        for (const auto& lines : encodings) {
            std::string encoding;
            httplib::Headers headers = {{"data-version", "-1"}};
            for (const std::string& line : lines) {
                headers.emplace("Content-Encoding", line);
                encoding += line + " | ";
            }
            if (c.withToken)
                headers.emplace("Authorization", "Bearer " + token);
            auto client = Impatient(service->Port());
            auto r = client->Post(c.path, headers, bomb, "application/json");
            ASSERT_TRUE(r) << c.path << " " << encoding << ": " << httplib::to_string(r.error());
            EXPECT_EQ(r->status, 415) << c.path << " " << encoding;
            EXPECT_EQ(r->body, "UnsupportedContentEncoding") << c.path << " " << encoding;
        }
    }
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

TEST(ListenerDeadlines, AHeadThatNeverEndsIsAnsweredAtTheHeadDeadline) {
    TunedService tuned;
    ASSERT_TRUE(tuned.service) << tuned.failure;
    devserver::http::EventServer::Limits limits;
    limits.head = std::chrono::milliseconds(300);
    tuned.service->Http().SetLimits(limits);
    std::string error;
    ASSERT_TRUE(tuned.service->Start(error)) << error;
    RawConnection slow(tuned.service->Port());
    // A byte at a time, never the blank line: each byte alone is in time.
    ASSERT_TRUE(slow.Send("GET /healthz HTTP/1.1\r\n"));
    std::optional<std::string> answer;
    for (int i = 0; i < 60 && !answer; ++i) {
        if (!slow.Send("X"))
            break;
        answer = slow.ReadAnswer(100ms);
    }
    ASSERT_TRUE(answer) << "a trickling head was never cut off";
    EXPECT_EQ(StatusOf(*answer), 408);
}

// Connects without waiting for the handshake to finish.
int StartConnect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return fd;
}

// True when the handshake of `fd` completed within `deadline`.
bool Established(int fd, std::chrono::milliseconds deadline) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(deadline.count())) != 1)
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

TEST(ListenerBacklog, ABurstOfConnectionsIsQueuedWhileNothingAccepts) {
    TunedService tuned;
    ASSERT_TRUE(tuned.service) << tuned.failure;
    std::string error;
    // Bound and listening, but not yet serving: every handshake must wait in
    // the kernel's queue. A backlog of a few would leave the rest of the
    // burst retrying its SYN for as long as nobody accepts.
    ASSERT_TRUE(tuned.service->Bind(error)) << error;
    constexpr int BURST = 300;
    std::vector<int> fds;
    for (int i = 0; i < BURST; ++i)
        fds.push_back(StartConnect(tuned.service->Port()));
    int established = 0;
    for (int fd : fds)
        established += Established(fd, 5s) ? 1 : 0;
    EXPECT_EQ(established, BURST);
    std::thread serving([&] { tuned.service->Run(); });
    // Once served, each of them is answered.
    int answered = 0;
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
    for (int fd : fds) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 3000) == 1 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size()))
            ++answered;
    }
    int ok = 0;
    for (int fd : fds) {
        std::string got;
        char chunk[4096];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 5000) == 1) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            got.append(chunk, static_cast<size_t>(n));
        }
        ok += StatusOf(got) == 200 ? 1 : 0;
        ::close(fd);
    }
    EXPECT_EQ(answered, BURST);
    EXPECT_EQ(ok, BURST);
    tuned.service->Stop();
    serving.join();
}

TEST(ListenerWorkers, ConnectionsThatSpeakLateAreAnsweredWhateverTheWorkers) {
    TunedService tuned;
    ASSERT_TRUE(tuned.service) << tuned.failure;
    tuned.service->Http().SetWorkers(2);
    std::string error;
    ASSERT_TRUE(tuned.service->Start(error)) << error;
    const int port = tuned.service->Port();
    // Far more silent connections than workers: none of them holds one.
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int i = 0; i < 40; ++i) {
        silent.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(silent.back()->Connected());
    }
    auto client = Impatient(port);
    auto health = client->Get("/healthz");
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    EXPECT_EQ(health->status, 200);
    // Each one that speaks now, late, is answered, none is closed to make room.
    for (size_t i = 0; i < silent.size(); ++i) {
        ASSERT_TRUE(silent[i]->Send("GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n")) << i;
        auto answer = silent[i]->ReadAnswer(ANSWER_DEADLINE);
        ASSERT_TRUE(answer) << "late connection " << i << " got no answer";
        EXPECT_EQ(StatusOf(*answer), 200) << i;
    }
}

TEST(ListenerWorkers, AFullQueueAnswers503WithRetryAfterAndServesTheRest) {
    TunedService tuned;
    ASSERT_TRUE(tuned.service) << tuned.failure;
    // One worker, one waiting place: a third request has no room.
    devserver::http::EventServer::Limits limits;
    limits.queueJobs = 1;
    limits.busyRetrySeconds = 2;
    tuned.service->Http().SetLimits(limits);
    tuned.service->Http().SetWorkers(1);
    HeldRoute held(tuned.service->Http().Routes(), "/test/blocking", "released");
    std::string error;
    ASSERT_TRUE(tuned.service->Start(error)) << error;
    const int port = tuned.service->Port();

    RawConnection blocking(port);
    ASSERT_TRUE(blocking.Send("GET /test/blocking HTTP/1.1\r\nHost: a\r\n\r\n"));
    ASSERT_TRUE(held.WaitInside());
    // Of these, one takes the waiting place and the others are refused at
    // once; which one is the loop's order of reading.
    constexpr int MORE = 5;
    std::vector<std::unique_ptr<RawConnection>> more;
    for (int i = 0; i < MORE; ++i) {
        more.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(more.back()->Send("GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n"));
    }
    int waiting = -1, busy = 0;
    for (int i = 0; i < MORE; ++i) {
        auto answer = more[i]->ReadAnswer(ANSWER_DEADLINE);
        if (!answer) {
            EXPECT_EQ(waiting, -1) << "more than one request waited";
            waiting = i;
            continue;
        }
        ++busy;
        EXPECT_EQ(StatusOf(*answer), 503) << *answer;
        EXPECT_NE(answer->find("Retry-After: 2\r\n"), std::string::npos) << *answer;
        EXPECT_EQ(BodyOf(*answer), "ServiceUnavailable");
    }
    EXPECT_EQ(busy, MORE - 1);
    ASSERT_NE(waiting, -1);
    held.Release();
    auto first = blocking.ReadAnswer(ANSWER_DEADLINE);
    ASSERT_TRUE(first);
    EXPECT_EQ(BodyOf(*first), "released");
    auto queued = more[waiting]->ReadAnswer(ANSWER_DEADLINE);
    ASSERT_TRUE(queued) << "the queued request was lost";
    EXPECT_EQ(StatusOf(*queued), 200);
    // A refused connection stays usable.
    const int other = waiting == 0 ? 1 : 0;
    ASSERT_TRUE(more[other]->Send("GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n"));
    auto later = more[other]->ReadAnswer(ANSWER_DEADLINE);
    ASSERT_TRUE(later);
    EXPECT_EQ(StatusOf(*later), 200);
}

// Marked reads run on workers of their own at a lower priority: reads are
// answered while every other worker is held (a writer in a long commit),
// and a writer is answered while every read worker is held (a flood of
// reads).
TEST(ListenerWorkers, MarkedReadsAndTheRestNeverWaitForEachOthersWorkers) {
    TunedService tuned;
    ASSERT_TRUE(tuned.service) << tuned.failure;
    tuned.service->Http().SetWorkers(1);
    tuned.service->Http().SetReadWorkers(1, 5);
    devserver::http::Router& routes = tuned.service->Http().Routes();
    auto niceHere = [](const httplib::Request&, httplib::Response& res) {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        res.set_content(errno ? "?" : std::to_string(nice), "text/plain");
    };
    routes.MarkRead("/test/read-nice").Get("/test/read-nice", niceHere).Get("/test/nice", niceHere);
    HeldRoute heldWrite(routes, "/test/held-write", "write released");
    routes.MarkRead("/test/held-read");
    HeldRoute heldRead(routes, "/test/held-read", "read released");
    std::string error;
    ASSERT_TRUE(tuned.service->Start(error)) << error;
    const int port = tuned.service->Port();

    RawConnection writer(port);
    ASSERT_TRUE(writer.Send("GET /test/held-write HTTP/1.1\r\nHost: a\r\n\r\n"));
    ASSERT_TRUE(heldWrite.WaitInside());
    RawConnection reader(port);
    ASSERT_TRUE(reader.Send("GET /test/read-nice?x=1 HTTP/1.1\r\nHost: a\r\n\r\n"));
    auto read = reader.ReadAnswer(ANSWER_DEADLINE);
    ASSERT_TRUE(read) << "a read waited for the writers' only worker";
    EXPECT_EQ(StatusOf(*read), 200) << *read;
    const std::string readNice = BodyOf(*read);
    heldWrite.Release();
    ASSERT_TRUE(writer.ReadAnswer(ANSWER_DEADLINE));

    RawConnection heldReader(port);
    ASSERT_TRUE(heldReader.Send("GET /test/held-read HTTP/1.1\r\nHost: a\r\n\r\n"));
    ASSERT_TRUE(heldRead.WaitInside());
    ASSERT_TRUE(writer.Send("GET /test/nice HTTP/1.1\r\nHost: a\r\n\r\n"));
    auto write = writer.ReadAnswer(ANSWER_DEADLINE);
    ASSERT_TRUE(write) << "a request waited for the readers' only worker";
    EXPECT_EQ(StatusOf(*write), 200) << *write;
    const std::string writeNice = BodyOf(*write);
    heldRead.Release();
    auto released = heldReader.ReadAnswer(ANSWER_DEADLINE);
    ASSERT_TRUE(released);
    EXPECT_EQ(BodyOf(*released), "read released");

    ASSERT_NE(readNice, "?");
    ASSERT_NE(writeNice, "?");
    EXPECT_EQ(std::stoi(readNice), std::min(19, std::stoi(writeNice) + 5));
}

// A worker writes its answer to the socket itself. A peer that resets
// while the worker has its request must not free the descriptor under the
// worker: a connection accepted meanwhile would get the number, and with it
// the other peer's answer.
TEST(ListenerWorkers, APeerThatResetsWhileAWorkerAnswersLeavesItsAnswerToNobodyElse) {
    TunedService tuned;
    ASSERT_TRUE(tuned.service) << tuned.failure;
    tuned.service->Http().SetWorkers(1);
    HeldRoute held(tuned.service->Http().Routes(), "/test/blocking", "for the peer that left");
    std::string error;
    ASSERT_TRUE(tuned.service->Start(error)) << error;
    const int port = tuned.service->Port();

    RawConnection leaving(port);
    ASSERT_TRUE(leaving.Send("GET /test/blocking HTTP/1.1\r\nHost: a\r\n\r\n"));
    ASSERT_TRUE(held.WaitInside());
    leaving.Reset();
    // The loop sees the reset before the next connection comes.
    std::this_thread::sleep_for(200ms);
    std::vector<std::unique_ptr<RawConnection>> later;
    for (int i = 0; i < 4; ++i) {
        later.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(later.back()->Connected());
    }
    std::this_thread::sleep_for(100ms);
    held.Release();
    for (size_t i = 0; i < later.size(); ++i) {
        EXPECT_FALSE(later[i]->ReadAnswer(500ms)) << "connection " << i << " got another's answer";
        ASSERT_TRUE(later[i]->Send("GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n"));
        auto answer = later[i]->ReadAnswer(ANSWER_DEADLINE);
        ASSERT_TRUE(answer) << i;
        EXPECT_EQ(StatusOf(*answer), 200) << i;
        EXPECT_EQ(answer->find("for the peer that left"), std::string::npos) << *answer;
    }
    // The reset connection is closed once its worker is done.
    const auto deadline = std::chrono::steady_clock::now() + ANSWER_DEADLINE;
    while (tuned.service->Http().Connections() > later.size() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(tuned.service->Http().Connections(), later.size());
}

TEST(ListenerParking, EveryParkedRequestIsAnsweredWhenWokenOrAtItsDeadline) {
    TunedService tuned;
    ASSERT_TRUE(tuned.service) << tuned.failure;
    // Fewer workers than parked requests: parking must not hold one.
    tuned.service->Http().SetWorkers(2);
    struct Sleeper {
        std::shared_ptr<devserver::http::HeldRequest> held;
        std::shared_ptr<std::atomic<bool>> woken;
    };
    std::mutex mutex;
    std::map<std::string, Sleeper> sleepers;
    auto& routes = tuned.service->Http().Routes();
    routes.Get("/test/park", [&](const httplib::Request& req, httplib::Response&) {
        const auto wait = std::chrono::milliseconds(std::stoi(req.get_param_value("ms")));
        auto woken = std::make_shared<std::atomic<bool>>(false);
        auto held = devserver::http::HoldAnswer(
            std::chrono::steady_clock::now() + wait,
            [woken](httplib::Response& res, bool last) {
                // A wake that brings nothing keeps the request parked.
                if (!last && !*woken)
                    return false;
                res.set_content(*woken ? "woken" : "deadline", "text/plain");
                return true;
            });
        ASSERT_TRUE(held);
        std::lock_guard lock(mutex);
        sleepers[req.get_param_value("name")] = {held, woken};
    });
    std::string error;
    ASSERT_TRUE(tuned.service->Start(error)) << error;
    const int port = tuned.service->Port();

    constexpr int EACH = 40;
    std::vector<std::unique_ptr<RawConnection>> woken, timed, gone;
    auto park = [&](std::vector<std::unique_ptr<RawConnection>>& into, char group, int ms) {
        const std::string name = group + std::to_string(into.size());
        into.push_back(std::make_unique<RawConnection>(port));
        return into.back()->Send("GET /test/park?ms=" + std::to_string(ms) + "&name=" + name +
                                 " HTTP/1.1\r\nHost: a\r\n\r\n");
    };
    for (int i = 0; i < EACH; ++i) {
        ASSERT_TRUE(park(woken, 'w', 60'000));
        ASSERT_TRUE(park(gone, 'g', 60'000));
    }
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (tuned.service->Http().Parked() < 2 * EACH && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(tuned.service->Http().Parked(), size_t{2 * EACH});
    // Peers that give up free their parked requests.
    gone.clear();
    for (int i = 0; i < EACH; ++i)
        ASSERT_TRUE(park(timed, 't', 200));
    {
        // A wake with nothing new first, then the real one for one group.
        std::lock_guard lock(mutex);
        for (auto& [name, sleeper] : sleepers)
            sleeper.held->Wake();
        for (auto& [name, sleeper] : sleepers) {
            if (name[0] != 'w')
                continue;
            *sleeper.woken = true;
            sleeper.held->Wake();
        }
    }
    for (int i = 0; i < EACH; ++i) {
        auto a = woken[i]->ReadAnswer(ANSWER_DEADLINE);
        ASSERT_TRUE(a) << "woken request " << i << " got no answer";
        EXPECT_EQ(BodyOf(*a), "woken");
    }
    for (int i = 0; i < EACH; ++i) {
        auto a = timed[i]->ReadAnswer(ANSWER_DEADLINE);
        ASSERT_TRUE(a) << "request " << i << " got no answer at its deadline";
        EXPECT_EQ(BodyOf(*a), "deadline");
    }
    const auto drained = std::chrono::steady_clock::now() + 10s;
    while (tuned.service->Http().Parked() > 0 && std::chrono::steady_clock::now() < drained)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(tuned.service->Http().Parked(), 0u);
    // The woken connections are kept for their next request.
    ASSERT_TRUE(woken[0]->Send("GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n"));
    auto next = woken[0]->ReadAnswer(ANSWER_DEADLINE);
    ASSERT_TRUE(next);
    EXPECT_EQ(StatusOf(*next), 200);
}


// A connection with a small receive buffer that reads nothing for a while:
// the worker that built an answer can send only its start, and the loop must
// send the rest.
int SlowReader(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads exactly `count` bytes within `limit`, or what came before it ran out.
std::string ReadBytes(int fd, size_t count, std::chrono::milliseconds limit) {
    std::string in;
    const auto until = std::chrono::steady_clock::now() + limit;
    char buffer[65536];
    while (in.size() < count && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) != 1)
            continue;
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - in.size()), 0);
        if (n <= 0)
            break;
        in.append(buffer, static_cast<size_t>(n));
    }
    return in;
}

TEST(ListenerAnswers, AnAnswerTheSocketCannotTakeAtOnceLeavesWholeAndTheConnectionGoesOn) {
    TunedService tuned;
    ASSERT_TRUE(tuned.service) << tuned.failure;
    std::string big(3 * 1024 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    tuned.service->Http().Routes().Get("/test/big", [&](const httplib::Request&,
                                                        httplib::Response& res) {
        res.set_content(big, "text/plain");
    });
    std::string error;
    ASSERT_TRUE(tuned.service->Start(error)) << error;
    const int fd = SlowReader(tuned.service->Port());
    ASSERT_GE(fd, 0);
    // Two of them pipelined, then a small one, in one write.
    const std::string get = "GET /test/big HTTP/1.1\r\nHost: a\r\n\r\n";
    const std::string all = get + get + "GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n";
    ASSERT_EQ(::send(fd, all.data(), all.size(), MSG_NOSIGNAL), static_cast<ssize_t>(all.size()));
    // Long enough for the worker to fill the socket and hand the rest over.
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 3; ++i) {
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            const std::string byte = ReadBytes(fd, 1, 5s);
            ASSERT_EQ(byte.size(), 1u) << "answer " << i << " stopped in its head: " << head;
            head += byte;
        }
        EXPECT_EQ(StatusOf(head), 200) << head;
        const size_t at = head.find("Content-Length: ");
        ASSERT_NE(at, std::string::npos) << head;
        const size_t length = std::stoul(head.substr(at + 16));
        const std::string body = ReadBytes(fd, length, 20s);
        ASSERT_EQ(body.size(), length) << "answer " << i << " was cut short";
        if (i < 2)
            EXPECT_TRUE(body == big) << "answer " << i << " came out garbled";
        else
            EXPECT_NE(body.find("\"status\":\"ok\""), std::string::npos) << body;
    }
    ::close(fd);
}

}  // namespace
}  // namespace testsupport
