// The reference service in-process for a benchmark: a fresh temp folder for
// its data, SQLite unless QUORVEL_BENCH_DATABASE=postgresql://... names a
// database to measure instead, and the folder removed again at the end.
#pragma once

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "server/Service.h"

namespace benchsupport {

class BenchService {
public:
    // Starts the service with `games` in /tmp/<name>-XXXXXX; null, with a
    // line on stderr, when it does not start.
    // With `seed`, the first service only migrates the database for `seed`
    // to fill it directly, and a second one starts on the filled database:
    // StartSeconds says how long that start took.
    static std::unique_ptr<BenchService> Start(
        const std::string& name, const nlohmann::json& games,
        const std::function<void(devserver::Database&)>& seed = nullptr) {
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        std::unique_ptr<BenchService> bench(new BenchService);
        bench->m_Dir = ::mkdtemp(pattern.data());
        bench->m_Options.port = 0;
        bench->m_Options.data = bench->m_Dir;
        if (const char* url = std::getenv("QUORVEL_BENCH_DATABASE"); url && *url)
            bench->m_Options.database = url;
        std::string error;
        auto create = [&] {
            auto registry = devserver::GameRegistry::FromJson(games, bench->m_Dir, error);
            if (registry)
                bench->m_Service =
                    devserver::Service::Create(bench->m_Options, std::move(*registry), error);
            return bench->m_Service != nullptr;
        };
        if (seed) {
            if (!create()) {
                std::fprintf(stderr, "service did not start: %s\n", error.c_str());
                return nullptr;
            }
            seed(bench->m_Service->Context().db);
            bench->m_Service.reset();
        }
        const double residentBefore = TrimmedResidentBytes();
        const auto started = std::chrono::steady_clock::now();
        if (!create() || !bench->m_Service->Start(error)) {
            std::fprintf(stderr, "service did not start: %s\n", error.c_str());
            return nullptr;
        }
        bench->m_StartSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        bench->m_ResidentGrowth = TrimmedResidentBytes() - residentBefore;
        return bench;
    }

    // The process's resident bytes once the heap has handed back what it
    // holds free, so that what a start-up built and kept is what shows.
    static double TrimmedResidentBytes() {
        ::malloc_trim(0);
        std::ifstream statm("/proc/self/statm");
        double size = 0, resident = 0;
        statm >> size >> resident;
        return resident * static_cast<double>(::sysconf(_SC_PAGESIZE));
    }

    ~BenchService() {
        if (m_Service)
            m_Service->Stop();
        m_Service.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }

    BenchService(const BenchService&) = delete;
    BenchService& operator=(const BenchService&) = delete;

    int Port() const { return m_Service->Port(); }
    // How long the (last) service took from Create to serving.
    double StartSeconds() const { return m_StartSeconds; }
    // How much the process's resident memory grew over that start.
    double ResidentGrowthBytes() const { return m_ResidentGrowth; }
    const std::filesystem::path& Dir() const { return m_Dir; }
    // The service's worker threads, for a baseline with the same settings.
    size_t Threads() const { return m_Options.threads; }
    const char* DatabaseName() const {
        return m_Options.database.empty() ? "SQLite" : "PostgreSQL";
    }

private:
    BenchService() = default;

    std::filesystem::path m_Dir;
    devserver::Options m_Options;
    std::unique_ptr<devserver::Service> m_Service;
    double m_StartSeconds = 0;
    double m_ResidentGrowth = 0;
};

}  // namespace benchsupport
