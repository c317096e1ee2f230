// The backend request queue against plain libcurl: sequential GETs to a
// loopback server, once through QuorvelApiRequestsManager with the frame
// loop driving it and once through one reused curl easy handle, in
// interleaved repetitions (plain, queue, plain, queue, ...), so that load on
// this shared machine falls on both alike. Figures: the median of the
// repetitions' wall-time ratios, and the main thread's CPU time per request
// of each side (the loopback server runs on threads of its own and is left
// out of both).
//
// Between frames the driver sleeps on the HTTP client's sockets (Wait, that
// is curl_multi_poll) instead of spinning, bounded by the frame period.
// Back to back: a frame runs as soon as a socket wakes the driver (or after
// 1 ms), as the headless driver would. Paced: frames every 1 ms of wall time,
// as a windowed driver at 1,000 frames per second would; a completion then
// waits for its frame, so that ratio says how far a loopback round trip is
// below a frame, not what the queue adds. Left out: TLS, a real network.
#include <curl/curl.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Figure.h"
#include "quorvel/client/core/Config.h"
#include "quorvel/client/http/QuorvelApiRequest.h"
#include "quorvel/client/http/QuorvelApiRequestsManager.h"
#include "quorvel/engine/core/Clock.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/net/HttpClient.h"
#include "tests/engine/net/LoopbackServer.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int REPETITIONS = 15;
constexpr int REQUESTS = 400;        // per repetition, back to back
constexpr int PACED_REQUESTS = 100;  // per repetition, paced
constexpr int FRAME_PERIOD_MS = 1;   // the bound of each wait, and the paced frame
constexpr double RUN_DEADLINE_S = 60;

struct Sample {
    double wall = 0;  // seconds
    double cpu = 0;   // seconds of the main thread
    long frames = 0;
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

size_t Discard(char*, size_t size, size_t n, void*) {
    return size * n;
}

Sample PlainCurl(const std::string& url, int requests) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    Sample s;
    const auto start = SteadyClock::now();
    const double cpu0 = ThreadCpuSeconds();
    for (int i = 0; i < requests; ++i) {
        if (curl_easy_perform(easy) != CURLE_OK) {
            std::fprintf(stderr, "rest_queue: a plain request failed\n");
            std::exit(1);
        }
    }
    s.cpu = ThreadCpuSeconds() - cpu0;
    s.wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return s;
}

Sample Queue(quorvel::engine::ManualClock& clock, int requests, bool paced) {
    int done = 0;
    Sample s;
    const auto start = SteadyClock::now();
    const double cpu0 = ThreadCpuSeconds();
    for (int i = 0; i < requests; ++i) {
        quorvel::QuorvelApiRequest("/bench", nullptr,
                                   [&done](const std::optional<quorvel::ApiError>&,
                                           const std::optional<std::string>&) { ++done; })
            .Get();
    }
    const auto period = std::chrono::milliseconds(FRAME_PERIOD_MS);
    auto nextFrame = start + period;
    auto lastFrame = start;
    while (done < requests) {
        const auto now = SteadyClock::now();
        const float dt = std::chrono::duration<float>(now - lastFrame).count();
        lastFrame = now;
        clock.Advance(dt);
        quorvel::engine::Loop::Frame(dt);
        ++s.frames;
        if (done >= requests)
            break;
        if (now - start > std::chrono::duration<double>(RUN_DEADLINE_S)) {
            std::fprintf(stderr, "rest_queue: %d of %d requests answered after %.0f s\n", done,
                         requests, RUN_DEADLINE_S);
            std::exit(1);
        }
        if (paced) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                nextFrame - SteadyClock::now());
            quorvel::engine::HttpClient::Wait(static_cast<int>(std::max<long>(0, left.count())));
            std::this_thread::sleep_until(nextFrame);
            nextFrame += period;
        } else {
            quorvel::engine::HttpClient::Wait(FRAME_PERIOD_MS);
        }
    }
    s.cpu = ThreadCpuSeconds() - cpu0;
    s.wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Result {
    double ratio = 0, plainCpuUs = 0, queueCpuUs = 0, plainMs = 0, queueMs = 0,
           framesPerRequest = 0;
};

Result Interleaved(quorvel::engine::ManualClock& clock, const std::string& url, int requests, bool paced) {
    std::vector<double> ratios, plainCpu, queueCpu, plainWall, queueWall;
    long frames = 0;
    for (int r = 0; r < REPETITIONS; ++r) {
        const Sample plain = PlainCurl(url, requests);
        const Sample queue = Queue(clock, requests, paced);
        ratios.push_back(queue.wall / plain.wall);
        plainCpu.push_back(plain.cpu / requests * 1e6);
        queueCpu.push_back(queue.cpu / requests * 1e6);
        plainWall.push_back(plain.wall * 1e3);
        queueWall.push_back(queue.wall * 1e3);
        frames += queue.frames;
    }
    Result out;
    out.ratio = Median(ratios);
    out.plainCpuUs = Median(plainCpu);
    out.queueCpuUs = Median(queueCpu);
    out.plainMs = Median(plainWall);
    out.queueMs = Median(queueWall);
    out.framesPerRequest =
        static_cast<double>(frames) / (static_cast<double>(requests) * REPETITIONS);
    return out;
}

void Print(const char* label, const char* key, int requests, const Result& r, bool target) {
    std::printf("%-14s %5d %10.2f %10.2f %9.3f %10.1f %10.1f %10.2f\n", label, requests, r.plainMs,
                r.queueMs, r.ratio, r.plainCpuUs, r.queueCpuUs, r.framesPerRequest);
    const std::string name = std::string("rest_queue.") + key;
    if (target)
        benchsupport::PrintFigure(
            name + "_wall_vs_plain", r.ratio, "x", "<=", 1.10,
            "median of interleaved repetitions, wall time against plain libcurl");
    else
        benchsupport::PrintInfo(name + "_wall_vs_plain", r.ratio, "x",
                                "frames paced to 1 ms: a completion waits for its frame");
    benchsupport::PrintInfo(
        name + "_cpu_us_per_request", r.queueCpuUs, "us",
        "main thread; plain libcurl " + std::to_string(r.plainCpuUs).substr(0, 5) + " us");
}

}  // namespace

int main() {
    quorvel::engine::Log::SetConsole(false);
    testsupport::LoopbackServer server(/*keepAlive=*/true);
    server.SetHandler([](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"ok":true})", "application/json");
    });
    quorvel::engine::Settings::Set("api_url", server.Url());
    auto clock = std::make_shared<quorvel::engine::ManualClock>();
    quorvel::engine::Time::SetClock(clock);
    quorvel::Config config;
    config.GameId = "bench";
    quorvel::QuorvelApiRequestsManager::Create(config, quorvel::engine::GameObject::Create("Quorvel"));
    const std::string url = server.Url() + "/bench";

    // Warm-up of both: the first connection and cold caches count for neither.
    PlainCurl(url, 50);
    Queue(*clock, 50, false);

    std::printf(
        "backend request queue against plain libcurl, %d interleaved repetitions (medians)\n",
        REPETITIONS);
    std::printf("%-14s %5s %10s %10s %9s %10s %10s %10s\n", "frames", "reqs", "plain ms",
                "queue ms", "ratio", "plain cpu", "queue cpu", "frames/req");
    std::printf("%-14s %5s %10s %10s %9s %10s %10s %10s\n", "", "", "", "", "", "us/req", "us/req",
                "");
    Print("back to back", "back_to_back", REQUESTS, Interleaved(*clock, url, REQUESTS, false),
          true);
    Print("paced 1 ms", "paced", PACED_REQUESTS, Interleaved(*clock, url, PACED_REQUESTS, true),
          false);
    std::printf("target: back to back at most 1.10x plain libcurl\n");
    return 0;
}
