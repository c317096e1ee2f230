// The dictionary loader's full run (versions file, 50 dictionaries of 100 KB,
// all-or-nothing write) against a loopback content server, beside plain
// sequential downloads and writes of the same files in the same run.
//
// The loader's 0.2-second polls are game-time waits; like a headless run,
// the driver moves a manual clock on only while no transfer is in flight,
// so what is measured is the loader's own cost, not its poll interval.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "client/data/FileHelper.h"
#include "client/data/Loader.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/net/HttpClient.h"
#include "engine/store/DataFolder.h"

namespace {

constexpr int DICTIONARIES = 50;
constexpr size_t SIZE = 100 * 1024;

httplib::Server g_server;
std::map<std::string, std::string> g_files;  // path -> body, fixed before the server starts
std::string g_base;
std::shared_ptr<engine::ManualClock> g_clock;
std::map<std::string, double> g_seconds;  // mean seconds per run, by benchmark

std::string Name(int i) { return "dict" + std::to_string(i); }

void FreshDataFolder() {
    static int n = 0;
    std::string dir = std::filesystem::temp_directory_path() / ("qvbench-loader-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    engine::Settings::Set("data_dir", dir + "/" + std::to_string(n++));
}

// Frames until `done`: no game time while a transfer is in flight.
template <typename Pred>
void Drive(Pred done) {
    while (!done()) {
        if (engine::HttpClient::Pending() > 0) {
            engine::Loop::Frame(0);
        } else {
            g_clock->Advance(0.2);
            engine::Loop::Frame(0.2f);
        }
    }
}

// One load run into an empty data folder; its wall seconds, or -1 when the
// files were not written.
double OneLoaderRun() {
    static engine::GameObject* host = engine::GameObject::Create("bench host");
    FreshDataFolder();  // nothing local: every dictionary is fetched
    auto start = std::chrono::steady_clock::now();
    quorvel::Loader loader("bench", "key", false, false);
    bool completed = false;
    host->StartTask(loader.Load([&] { completed = true; }));
    Drive([&] { return completed; });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return quorvel::FileHelper::LoadFromFile("bench_" + Name(DICTIONARIES - 1)) ? seconds : -1;
}

void LoaderRun(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        double s = OneLoaderRun();
        if (s < 0) state.SkipWithError("not written");
        total += s;
        state.SetIterationTime(s);
    }
    g_seconds["loader"] = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * DICTIONARIES * static_cast<int64_t>(SIZE));
}

// The same files, one GET after the other, each written as soon as it arrives.
double OneSequentialRun() {
    FreshDataFolder();
    auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::string> paths = {"versions.json"};
        for (int i = 0; i < DICTIONARIES; ++i) paths.push_back(Name(i) + "_v1.json");
        for (const auto& p : paths) {
            bool done = false;
            std::string body;
            engine::HttpRequest req;
            req.url = g_base + p;
            engine::HttpClient::Send(std::move(req), [&](const engine::HttpResponse& r) {
                body = r.body;
                done = true;
            });
            while (!done) engine::Loop::Frame(0);
            engine::DataFolder::WriteAtomic(p, body);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SequentialRun(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        double s = OneSequentialRun();
        total += s;
        state.SetIterationTime(s);
    }
    g_seconds["sequential"] = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * DICTIONARIES * static_cast<int64_t>(SIZE));
}

}  // namespace

int main(int argc, char** argv) {
    engine::Log::SetConsole(false);
    g_clock = std::make_shared<engine::ManualClock>();
    engine::Time::SetClock(g_clock);

    std::string versions = R"({"dictionaries":[)";
    for (int i = 0; i < DICTIONARIES; ++i) {
        if (i) versions += ',';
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
    while (!g_server.is_running()) std::this_thread::yield();
    engine::Settings::Set("cdn_url", "http://127.0.0.1:" + std::to_string(port));
    g_base = "http://127.0.0.1:" + std::to_string(port) + "/entities/bench/";

    // A warm-up of each, so that neither pays for the first connection and cold caches.
    OneSequentialRun();
    OneLoaderRun();
    benchmark::RegisterBenchmark("sequential_downloads", SequentialRun)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("loader_run", LoaderRun)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const double base = g_seconds["sequential"], loader = g_seconds["loader"];
    std::printf("\n%d dictionaries of %zu KB on loopback\n", DICTIONARIES, SIZE / 1024);
    std::printf("%-22s %10s %10s %8s\n", "", "ms/run", "vs plain", "target");
    std::printf("%-22s %10.2f %10s %8s\n", "plain sequential", base * 1000, "1.00", "");
    std::printf("%-22s %10.2f %10.2f %8s\n", "loader run", loader * 1000, base > 0 ? loader / base : 0.0, "<= 1.20");

    g_server.stop();
    serverThread.join();
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                ("qvbench-loader-" + std::to_string(::getpid())));
    return 0;
}
