// The backend request queue against plain libcurl: 2,000 sequential GETs to
// a loopback server, once through QuorvelApiRequestsManager with the frame
// loop driving it (frames of 1 ms, run back to back as the headless driver
// does) and once through one reused curl easy handle, in the same run. The
// figure is the ratio of the two wall times; the target is at most 1.10.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "client/core/Config.h"
#include "client/http/QuorvelApiRequest.h"
#include "client/http/QuorvelApiRequestsManager.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/net/HttpClient.h"
#include "tests/engine/net/LoopbackServer.h"

namespace {

constexpr int REQUESTS = 2000;
constexpr float FRAME = 0.001f;  // 1,000 frames per second of game time

size_t Discard(char*, size_t size, size_t n, void*) {
    return size * n;
}

double PlainCurlSeconds(const std::string& url) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < REQUESTS; ++i)
        curl_easy_perform(easy);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return s;
}

// `paced`: each frame also lasts 1 ms of wall time, as a windowed driver at
// 1,000 frames per second would; a completion then waits for its frame.
double QueueSeconds(engine::ManualClock& clock, long& frames, int requests = REQUESTS,
                    bool paced = false) {
    int done = 0;
    auto start = std::chrono::steady_clock::now();
    auto nextFrame = start;
    for (int i = 0; i < requests; ++i) {
        quorvel::QuorvelApiRequest("/bench", nullptr,
                                   [&done](const std::optional<quorvel::ApiError>&,
                                           const std::optional<std::string>&) { ++done; })
            .Get();
    }
    while (done < requests) {
        clock.Advance(FRAME);
        engine::Loop::Frame(FRAME);
        ++frames;
        if (paced) {
            nextFrame += std::chrono::microseconds(1000);
            std::this_thread::sleep_until(nextFrame);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RestQueueVsPlainCurl(benchmark::State& state) {
    testsupport::LoopbackServer server(/*keepAlive=*/true);
    server.SetHandler([](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"ok":true})", "application/json");
    });
    engine::Settings::Set("api_url", server.Url());
    auto clock = std::make_shared<engine::ManualClock>();
    engine::Time::SetClock(clock);
    quorvel::Config config;
    config.GameId = "bench";
    engine::GameObject* host = engine::GameObject::Create("Quorvel");
    quorvel::QuorvelApiRequestsManager::Create(config, host);

    // The two runs alternate; the best run of each is the figure, because a
    // loaded machine only ever adds time.
    double queueTotal = 0, plainTotal = 0, queueBest = 1e9, plainBest = 1e9;
    long frames = 0;
    for (auto _ : state) {
        double plain = PlainCurlSeconds(server.Url() + "/bench");
        double queue = QueueSeconds(*clock, frames);
        plainTotal += plain;
        queueTotal += queue;
        plainBest = std::min(plainBest, plain);
        queueBest = std::min(queueBest, queue);
    }
    state.counters["queue_ms_per_2000"] =
        benchmark::Counter(queueTotal * 1000 / state.iterations());
    state.counters["plain_ms_per_2000"] =
        benchmark::Counter(plainTotal * 1000 / state.iterations());
    state.counters["ratio_of_totals"] = benchmark::Counter(queueTotal / plainTotal);
    state.counters["ratio_queue_vs_plain"] = benchmark::Counter(queueBest / plainBest);
    state.counters["frames_per_request"] = benchmark::Counter(
        static_cast<double>(frames) / (static_cast<double>(REQUESTS) * state.iterations()));
}

BENCHMARK(BM_RestQueueVsPlainCurl)->Iterations(10)->Unit(benchmark::kMillisecond);

// For comparison only: frames paced to 1 ms of wall time. A request then
// costs at least one frame, so the ratio says how far a loopback round trip
// is below one frame, not how much the queue adds.
void BM_RestQueuePacedFrames(benchmark::State& state) {
    constexpr int PACED_REQUESTS = 200;
    testsupport::LoopbackServer server(/*keepAlive=*/true);
    engine::Settings::Set("api_url", server.Url());
    auto clock = std::make_shared<engine::ManualClock>();
    engine::Time::SetClock(clock);
    quorvel::Config config;
    config.GameId = "bench-paced";
    quorvel::QuorvelApiRequestsManager::Create(config, engine::GameObject::Create("Quorvel"));
    double queue = 0, plain = 0;
    long frames = 0;
    for (auto _ : state) {
        plain += PlainCurlSeconds(server.Url() + "/bench") * PACED_REQUESTS / REQUESTS;
        queue += QueueSeconds(*clock, frames, PACED_REQUESTS, /*paced=*/true);
    }
    state.counters["ratio_queue_vs_plain"] = benchmark::Counter(queue / plain);
    state.counters["frames_per_request"] = benchmark::Counter(
        static_cast<double>(frames) / (static_cast<double>(PACED_REQUESTS) * state.iterations()));
}

BENCHMARK(BM_RestQueuePacedFrames)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
