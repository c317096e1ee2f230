// How far the service lets its users go: what a login may cost, how long a
// token lives, how long chat is kept and how much room a player's pictures
// take. Set from the command line; the defaults suit a public service.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>

namespace devserver {

struct ServiceLimits {
    // Memory that password hashes running at once may take together; a hash
    // that would pass it waits for a running one to finish.
    size_t hashMemoryBytes = size_t{256} << 20;
    // Backend access (and refresh) tokens and page sessions stop working
    // this long after their login.
    std::chrono::seconds tokenLifetime{std::chrono::hours(24 * 30)};
    std::chrono::seconds sessionLifetime{std::chrono::hours(24 * 7)};
    // Live tokens of one kind a player keeps; a login past it retires the oldest.
    size_t liveTokensPerPlayer = 5;
    // Chat messages, notices and chat pictures older than this are deleted.
    std::chrono::seconds chatRetention{std::chrono::hours(24 * 90)};
    // Bytes of chat pictures one player may have stored at once.
    size_t picturesPerPlayerBytes = size_t{8} << 20;
    // SQLite only: the largest the database file may grow (0: no limit but the disk's).
    size_t databaseMaxBytes = 0;

    // Seconds since 1970 for every expiry and retention decision; tests
    // move it by hand.
    std::function<int64_t()> clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
};

}  // namespace devserver
