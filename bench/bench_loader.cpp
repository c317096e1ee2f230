// The dictionary loader's full run (versions file, 50 dictionaries of 100 KB,
// all-or-nothing write) against a loopback content server, beside plain
// sequential libcurl downloads of the same files, each written and synced,
// in the same run. Left out: TLS, a real network's latency, and the
// loader's retries (nothing fails here).
//
// The loader's 0.2-second polls are game-time waits; like a headless run,
// the driver moves a manual clock on only while no transfer is in flight,
// so what is measured is the loader's own cost, not its poll interval.
// While a transfer is in flight it sleeps on the HTTP client's sockets
// between frames rather than spinning.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Figure.h"
#include "quorvel/client/data/FileHelper.h"
#include "quorvel/client/data/Loader.h"
#include "quorvel/engine/core/Clock.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/net/HttpClient.h"
#include "quorvel/engine/store/DataFolder.h"

namespace {

constexpr int DICTIONARIES = 50;
constexpr size_t SIZE = 100 * 1024;

httplib::Server g_server;
std::map<std::string, std::string> g_files;  // path -> body, fixed before the server starts
std::string g_base;
std::shared_ptr<quorvel::engine::ManualClock> g_clock;
std::map<std::string, double> g_seconds;  // mean seconds per run, by benchmark

constexpr int PAIRS = 9;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string Name(int i) {
    return "dict" + std::to_string(i);
}

void FreshDataFolder() {
    static int n = 0;
    std::string dir =
        std::filesystem::temp_directory_path() / ("qvbench-loader-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    quorvel::engine::Settings::Set("data_dir", dir + "/" + std::to_string(n++));
}

// Frames until `done`: no game time while a transfer is in flight. A run
// that takes a minute has hung: the program says so and stops.
template <typename Pred>
void Drive(Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "loader: the load run did not finish within 60 s\n");
            std::exit(1);
        }
        if (quorvel::engine::HttpClient::Pending() > 0) {
            quorvel::engine::Loop::Frame(0);
            // Asleep on the transfers' sockets until they have something to do.
            quorvel::engine::HttpClient::Wait(1);
        } else {
            g_clock->Advance(0.2);
            quorvel::engine::Loop::Frame(0.2f);
        }
    }
}

// One load run into an empty data folder; its wall seconds, or -1 when the
// files were not written.
double OneLoaderRun() {
    static quorvel::engine::GameObject* host = quorvel::engine::GameObject::Create("bench host");
    FreshDataFolder();  // nothing local: every dictionary is fetched
    auto start = std::chrono::steady_clock::now();
    quorvel::Loader loader("bench", "key", false, false);
    bool completed = false;
    host->StartTask(loader.Load([&] { completed = true; }));
    Drive([&] { return completed; });
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return quorvel::FileHelper::LoadFromFile("bench_" + Name(DICTIONARIES - 1)) ? seconds : -1;
}

void LoaderRun(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        double s = OneLoaderRun();
        if (s < 0)
            state.SkipWithError("not written");
        total += s;
        state.SetIterationTime(s);
    }
    g_seconds["loader"] = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * DICTIONARIES *
                            static_cast<int64_t>(SIZE));
}

size_t Collect(char* data, size_t size, size_t n, void* body) {
    static_cast<std::string*>(body)->append(data, size * n);
    return size * n;
}

// Writes `body` to a new file and syncs it: the file is on disk when this returns.
bool WriteSynced(const std::string& path, const std::string& body) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t written = 0;
    while (written < body.size()) {
        const ssize_t n = ::write(fd, body.data() + written, body.size() - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    const bool ok = written == body.size() && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The baseline: the same files, one plain libcurl GET after the other on one
// reused handle (so one kept-alive connection), each written to its own file
// and synced as soon as it arrives, then one sync of the folder so that the
// new names are durable too. No frame loop, no task, no project code.
double OneSequentialRun() {
    FreshDataFolder();
    const std::string dir = quorvel::engine::DataFolder::Path();
    std::filesystem::create_directories(dir);
    auto start = std::chrono::steady_clock::now();
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
    std::vector<std::string> paths = {"versions.json"};
    for (int i = 0; i < DICTIONARIES; ++i)
        paths.push_back(Name(i) + "_v1.json");
    bool ok = true;
    for (const auto& p : paths) {
        std::string body;
        const std::string url = g_base + p;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        long status = 0;
        ok = curl_easy_perform(easy) == CURLE_OK && ok;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        ok = status == 200 && WriteSynced(dir + "/" + p, body) && ok;
    }
    curl_easy_cleanup(easy);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = dfd >= 0 && ::fsync(dfd) == 0 && ok;
    if (dfd >= 0)
        ::close(dfd);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1;
}

void SequentialRun(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        double s = OneSequentialRun();
        if (s < 0)
            state.SkipWithError("plain download or write failed");
        total += s;
        state.SetIterationTime(s);
    }
    g_seconds["sequential"] = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * DICTIONARIES *
                            static_cast<int64_t>(SIZE));
}

}  // namespace

int main(int argc, char** argv) {
    quorvel::engine::Log::SetConsole(false);
    g_clock = std::make_shared<quorvel::engine::ManualClock>();
    quorvel::engine::Time::SetClock(g_clock);

    std::string versions = R"({"dictionaries":[)";
    for (int i = 0; i < DICTIONARIES; ++i) {
        if (i)
            versions += ',';
        versions += R"({"name":")";
        versions += Name(i);
        versions += R"(","version":1})";
        std::string body = R"({"list":[)";
        while (body.size() < SIZE - 64) {
            body += R"({"quorvelId":")";
            body += std::to_string(body.size());
            body += R"(","v":12345},)";
        }
        body.pop_back();
        body += "]}";
        body.resize(SIZE, ' ');
        g_files["/entities/bench/" + Name(i) + "_v1.json"] = body;
    }
    versions += "]}";
    g_files["/entities/bench/versions.json"] = versions;
    g_server.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
        auto it = g_files.find(req.path);
        if (it == g_files.end()) {
            res.status = 404;
            return;
        }
        res.set_content(it->second, "application/json");
    });
    const int port = g_server.bind_to_any_port("127.0.0.1");
    std::thread serverThread([] { g_server.listen_after_bind(); });
    while (!g_server.is_running())
        std::this_thread::yield();
    quorvel::engine::Settings::Set("cdn_url", "http://127.0.0.1:" + std::to_string(port));
    g_base = "http://127.0.0.1:" + std::to_string(port) + "/entities/bench/";

    // A warm-up of each, so that neither pays for the first connection and cold caches.
    OneSequentialRun();
    OneLoaderRun();
    benchmark::RegisterBenchmark("sequential_downloads", SequentialRun)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark("loader_run", LoaderRun)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(1.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The figure: pairs run one after the other (plain, loader, plain, ...),
    // the median of the pairs' ratios, so that the disk's and the machine's
    // load falls on both alike.
    std::vector<double> ratios, plainMs, loaderMs;
    for (int i = 0; i < PAIRS; ++i) {
        const double plain = OneSequentialRun(), loader = OneLoaderRun();
        if (plain <= 0 || loader <= 0) {
            std::fprintf(stderr, "loader: a run did not write its files\n");
            return 1;
        }
        ratios.push_back(loader / plain);
        plainMs.push_back(plain * 1000);
        loaderMs.push_back(loader * 1000);
    }
    std::printf("\n%d dictionaries of %zu KB on loopback, medians of %d interleaved pairs\n",
                DICTIONARIES, SIZE / 1024, PAIRS);
    std::printf("%-22s %10s %10s %8s\n", "", "ms/run", "vs plain", "target");
    std::printf("%-22s %10.2f %10s %8s\n", "plain sequential", Median(plainMs), "1.00", "");
    std::printf("%-22s %10.2f %10.2f %8s\n", "loader run", Median(loaderMs), Median(ratios),
                "<= 1.20");
    benchsupport::PrintFigure(
        "loader.run_vs_plain_curl", Median(ratios), "x", "<=", 1.2,
        "50 dictionaries of 100 KB vs plain libcurl + fsync, median of pairs");

    g_server.stop();
    serverThread.join();
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                ("qvbench-loader-" + std::to_string(::getpid())));
    return 0;
}
