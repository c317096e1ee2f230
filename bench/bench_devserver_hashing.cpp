// Memory of password logins under a crowd: the peak resident memory that
// 1 and 32 name logins at once add to the service (each first login makes
// an Argon2id hash), with the default hashing budget and, for comparison in
// the same run, with a budget too large to bind. The figure is the growth
// at 32 against the growth at 1, and the growth at 32 itself. Leaves out:
// the HTTP layer (the logins go to the accounts store directly, as their
// handlers would), whose cost per connection its own bench measures.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Figure.h"
#include "server/Service.h"

namespace {

using nlohmann::json;

constexpr const char* GAME = "bench-game";
constexpr const char* KEY = "bench-key";

// Peak resident memory so far, in bytes (VmHWM), and its reset.
size_t PeakRss() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}
size_t Rss() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}
bool ResetPeak() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return ok;
}

// The peak growth in bytes while `crowd` first logins run at once; 0 when
// a login failed.
size_t GrowthOf(size_t crowd, size_t budget, int round) {
    char pattern[] = "/tmp/bench-hashing-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    devserver::Options options;
    options.port = 0;
    options.data = dir;
    options.threads = 40;
    options.accessLog = "";
    options.limits.hashMemoryBytes = budget;
    std::string error;
    const json games = {{"games", {{{"game_id", GAME}, {"public_key", KEY}}}}};
    auto registry = devserver::GameRegistry::FromJson(games, dir, error);
    auto service = registry ? devserver::Service::Create(options, std::move(*registry), error) : nullptr;
    if (!service) {
        std::fprintf(stderr, "service did not start: %s\n", error.c_str());
        return 0;
    }
    auto& accounts = service->Context().accounts;
    std::atomic<size_t> ok{0};
    std::atomic<size_t> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> clients;
    for (size_t i = 0; i < crowd; ++i)
        clients.emplace_back([&, i] {
            const std::string name = "p" + std::to_string(round) + "-" + std::to_string(i);
            ++ready;
            while (!go)
                std::this_thread::yield();
            int64_t player = 0, retryAfter = 0;
            if (accounts.LoginByName(GAME, name, "pw", "127.0.0.1", player, retryAfter) ==
                devserver::Accounts::NameLogin::Ok)
                ++ok;
        });
    while (ready < crowd)
        std::this_thread::yield();
    const size_t before = Rss();
    ResetPeak();
    go = true;
    for (auto& t : clients)
        t.join();
    const size_t peak = PeakRss();
    std::printf("  %zu logins, budget %zu MiB: at most %zu MiB of hashes at once\n", crowd, budget >> 20,
                accounts.Hashing().PeakInUse() >> 20);
    service->Stop();
    service.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (ok != crowd) {
        std::fprintf(stderr, "%zu of %zu logins failed\n", crowd - ok.load(), crowd);
        return 0;
    }
    return peak > before ? peak - before : 1;
}

}  // namespace

int main() {
    if (!ResetPeak()) {
        std::fprintf(stderr, "cannot reset the peak memory of this process\n");
        return 1;
    }
    const size_t budget = devserver::ServiceLimits{}.hashMemoryBytes;
    const size_t unbound = size_t{64} << 30;
    const double mib = 1024.0 * 1024.0;
    const size_t one = GrowthOf(1, budget, 0);
    const size_t crowd = GrowthOf(32, budget, 1);
    const size_t crowdUnbound = GrowthOf(32, unbound, 2);
    if (one == 0 || crowd == 0 || crowdUnbound == 0)
        return 1;
    std::printf("peak growth: 1 login %.0f MiB, 32 at once %.0f MiB (budget %.0f MiB), "
                "32 without a budget %.0f MiB\n",
                one / mib, crowd / mib, budget / mib, crowdUnbound / mib);
    benchsupport::PrintFigure("devserver_hashing.crowd_vs_one", static_cast<double>(crowd) / one, "x", "<=", 6,
                              "peak memory growth of 32 name logins at once over 1 login, default budget");
    benchsupport::PrintFigure("devserver_hashing.crowd_growth", crowd / mib, "MiB", "<=", budget / mib + 64,
                              "peak memory growth of 32 name logins at once (budget + 64 MiB)");
    benchsupport::PrintInfo("devserver_hashing.unbound_vs_one", static_cast<double>(crowdUnbound) / one, "x",
                            "the same 32 logins with a budget too large to bind, for comparison");
    return 0;
}
