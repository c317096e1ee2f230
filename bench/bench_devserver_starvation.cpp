// Latency of /healthz (a new connection each) and of a device login (one
// kept connection) while 64 connections hold half a
// request each and 64 more sit idle on keep-alive, beside the same requests
// on a quiet service in the same run. Leaves out: more than one client
// thread, TLS, a load balancer in front.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "bench/support/BenchService.h"
#include "bench/support/Figure.h"
#include "bench/support/LoopbackLoad.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using benchsupport::Drive;
using benchsupport::NewClient;
using nlohmann::json;

// Starts one service for the whole process and times four cases against it: two kinds of request,
// each first on the quiet service and then with extra connections held open. The game and key
// below are registered when the service starts and are sent again by each login, so both places
// must agree. Each case passes a label to Drive, and main later looks up its p99 by that same
// label. Quiet and held results are then printed side by side.
constexpr const char* GAME = "bench-game";
constexpr const char* KEY = "bench-key";
constexpr int HELD = 64;
constexpr int ITERATIONS = 2000;

// Global because the benchmark functions receive only the state. It must be set before the
// benchmarks run.
std::unique_ptr<benchsupport::BenchService> g_service;

// A request that takes longer than this fails the run: starvation shows as
// an error, not as a benchmark that never ends.
std::unique_ptr<httplib::Client> Client() {
    // Connecting, reading and writing each have their own limit, in seconds. A timeout gives an
    // empty result, which the callers turn into -1.
    auto client = NewClient(g_service->Port());
    client->set_connection_timeout(5);
    client->set_read_timeout(5);
    client->set_write_timeout(5);
    return client;
}

// A raw socket, because an HTTP client would send complete requests. The caller owns the returned
// descriptor; -1 means there is nothing to close.
int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

// Half-sent requests and idle keep-alive connections, open while it lives.
class HeldConnections {
public:
    explicit HeldConnections(int port) {
        // Stops inside a header name, with no blank line, so the server has to keep waiting for
        // the rest.
        const std::string half = "POST /v1/auth/device HTTP/1.1\r\nHost: a\r\nContent-Len";
        // Complete, and HTTP/1.1 keeps the connection open unless a header says otherwise.
        const std::string whole = "GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n";
        for (int i = 0; i < 2 * HELD; ++i) {
            const int fd = Connect(port);
            if (fd < 0)
                continue;
            // With HELD at 64, i from 0 to 63 sends the half request and 64 to 127 the whole one.
            const std::string& text = i < HELD ? half : whole;
            // Without MSG_NOSIGNAL, sending to a connection the peer has closed would raise
            // SIGPIPE and end the process.
            if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) < 0)
                continue;
            // Waits until the server has begun to answer, so the connection has been served before
            // it sits idle. A half request gets no such wait, since its answer may not come.
            if (i >= HELD) {
                char answer[1024];
                [[maybe_unused]] auto n = ::recv(fd, answer, sizeof answer, 0);
            }
            m_fds.push_back(fd);
        }
    }
    ~HeldConnections() {
        for (int fd : m_fds)
            ::close(fd);
    }

private:
    std::vector<int> m_fds;
};

// A new connection each time: a connection that finds every worker busy
// is where starvation shows.
void Healthz(benchmark::State& state, const char* name) {
    Drive(state, name, [&](int64_t) {
        auto client = Client();
        auto r = client->Get("/healthz");
        return r ? r->status : -1;
    });
}

void Login(benchmark::State& state, const char* name) {
    // Created outside the callback, so the case's logins share one client, where Healthz pays for
    // a new one per call.
    auto client = Client();
    Drive(state, name, [&](int64_t i) {
        // Device ids repeat every 200 calls: i = 50, 250 and 450 all log in as device-50. The held
        // case reuses the ids of the quiet one.
        json body = {{"device_id", "device-" + std::to_string(i % 200)},
                     {"env", 2},
                     {"game_id", GAME},
                     {"public_key", KEY},
                     {"platform", 8}};
        auto r = client->Post("/v1/auth/device", body.dump(), "application/json");
        return r ? r->status : -1;
    });
}

void QuietHealthz(benchmark::State& state) {
    Healthz(state, "quiet healthz");
}
void QuietLogin(benchmark::State& state) {
    Login(state, "quiet login");
}
void HeldHealthz(benchmark::State& state) {
    // Opened before the first timed request and closed only after Healthz returns.
    HeldConnections held(g_service->Port());
    Healthz(state, "held healthz");
}
void HeldLogin(benchmark::State& state) {
    HeldConnections held(g_service->Port());
    Login(state, "held login");
}

}  // namespace

int main(int argc, char** argv) {
    const json games = {{"games", {{{"game_id", GAME}, {"public_key", KEY}}}}};
    g_service = benchsupport::BenchService::Start("qvstarve", games);
    if (!g_service)
        return 1;
    using Bench = void (*)(benchmark::State&);
    const std::pair<const char*, Bench> benches[] = {{"quiet_healthz", QuietHealthz},
                                                     {"quiet_login", QuietLogin},
                                                     {"held_healthz", HeldHealthz},
                                                     {"held_login", HeldLogin}};
    // Real time, because the client mostly waits on its socket and CPU time would miss that.
    for (const auto& [name, fn] : benches)
        benchmark::RegisterBenchmark(name, fn)->Iterations(ITERATIONS)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // These labels are the ones given to Drive, with a space, not the registered names with an
    // underscore.
    const double quietHealth = benchsupport::P99("quiet healthz");
    const double heldHealth = benchsupport::P99("held healthz");
    const double quietLogin = benchsupport::P99("quiet login");
    const double heldLogin = benchsupport::P99("held login");
    std::printf(
        "\n%d half requests and %d idle keep-alive connections held, %s, %d requests each\n", HELD,
        HELD, g_service->DatabaseName(), ITERATIONS);
    // A quiet p99 of 0 prints 0.00x instead of dividing by zero; 3 ms held against 1.5 ms quiet
    // prints 2.00x.
    std::printf("  healthz p99 %.2f ms held, %.2f ms quiet: %.2fx\n", heldHealth, quietHealth,
                quietHealth > 0 ? heldHealth / quietHealth : 0.0);
    std::printf("  login   p99 %.2f ms held, %.2f ms quiet: %.2fx\n", heldLogin, quietLogin,
                quietLogin > 0 ? heldLogin / quietLogin : 0.0);
    std::printf("starvation held=%d healthz_p99_ms=%.2f login_p99_ms=%.2f target_ms=100\n",
                2 * HELD, heldHealth, heldLogin);
    char note[96];
    std::snprintf(note, sizeof note, "%d connections held; quiet p99 %.2f ms", 2 * HELD,
                  quietHealth);
    benchsupport::PrintFigure("devserver.healthz_p99_held", heldHealth, "ms", "<=", 100, note);
    std::snprintf(note, sizeof note, "%d connections held; quiet p99 %.2f ms", 2 * HELD,
                  quietLogin);
    benchsupport::PrintFigure("devserver.login_p99_held", heldLogin, "ms", "<=", 100, note);
    // Destroys the service while main still runs, not during static destruction, and after the
    // last use of its database name.
    g_service.reset();
    return 0;
}
