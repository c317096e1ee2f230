// Rebuilds of a board's index that run beside the requests: a service that
// fell too far behind the others (the change log no longer reaches back to
// what it applied) answers from what it has meanwhile, and says so in
// /healthz, instead of holding the request that noticed for as long as a
// full read of the board takes (about 19 s at 10^7 rows).
#pragma once

#include <atomic>
#include <memory>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace devserver::social {

class BackgroundRebuilds {
public:
    using BoardId = std::pair<std::string, std::string>;

    BackgroundRebuilds() = default;
    // Waits for the rebuilds still running.
    ~BackgroundRebuilds();
    BackgroundRebuilds(const BackgroundRebuilds&) = delete;
    BackgroundRebuilds& operator=(const BackgroundRebuilds&) = delete;

    // Runs `rebuild` on a thread of its own unless one of `board` runs
    // already. An error of it leaves the board behind, for the next caller.
    void Start(const BoardId& board, std::function<void()> rebuild);
    // Boards whose rebuild has not ended yet (every health check asks: no lock).
    size_t Behind();

private:
    std::mutex m_mutex;
    std::set<BoardId> m_running;
    std::atomic<size_t> m_behind{0};
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::vector<Worker> m_workers;
};

}  // namespace devserver::social
