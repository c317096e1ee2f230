// What every route group may use: the games, the database and the stores
// built on it. One context lives as long as the service.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "server/GameRegistry.h"
#include "server/ServiceLimits.h"
#include "server/db/Database.h"
#include "server/ops/Metrics.h"
#include "server/store/Accounts.h"
#include "server/store/Purchases.h"
#include "server/store/Saves.h"

namespace devserver {

struct ServiceContext {
    ServiceContext(const GameRegistry& registry, Database& database, ServiceLimits serviceLimits = {})
        : games(registry),
          db(database),
          limits(std::move(serviceLimits)),
          accounts(database, limits),
          saves(database),
          purchases(database) {}

    const GameRegistry& games;
    Database& db;
    const ServiceLimits limits;
    Accounts accounts;
    Saves saves;
    Purchases purchases;
    // What /metrics reports; route groups add the figures of their own.
    ops::Metrics metrics;
    // Set when the service begins to stop, so that handlers which wait
    // (the page's long polls) answer at once instead of holding up the stop.
    std::atomic<bool> stopping{false};
    // Leaderboards this service reads again because it fell behind the
    // others (set by the page routes), for /healthz.
    std::function<size_t()> boardsBehind;

    // A handler that waits registers how to wake it; RequestStop sets
    // `stopping` and then runs every wake-up.
    void OnStop(std::function<void()> wake) {
        std::lock_guard lock(m_stopMutex);
        m_onStop.push_back(std::move(wake));
    }
    void RequestStop() {
        stopping = true;
        std::vector<std::function<void()>> wakes;
        {
            std::lock_guard lock(m_stopMutex);
            wakes = m_onStop;
        }
        for (const auto& wake : wakes)
            wake();
    }

private:
    std::mutex m_stopMutex;
    std::vector<std::function<void()>> m_onStop;
};

}  // namespace devserver
