// What every route group may use: the games, the database and the stores
// built on it. One context lives as long as the service.
#pragma once

#include <atomic>

#include "server/GameRegistry.h"
#include "server/db/Database.h"
#include "server/ops/Metrics.h"
#include "server/store/Accounts.h"
#include "server/store/Purchases.h"
#include "server/store/Saves.h"

namespace devserver {

struct ServiceContext {
    ServiceContext(const GameRegistry& registry, Database& database)
        : games(registry), db(database), accounts(database), saves(database), purchases(database) {}

    const GameRegistry& games;
    Database& db;
    Accounts accounts;
    Saves saves;
    Purchases purchases;
    // What /metrics reports; route groups add the figures of their own.
    ops::Metrics metrics;
    // Set when the service begins to stop, so that handlers which wait
    // (the page's long polls) answer at once instead of holding up the stop.
    std::atomic<bool> stopping{false};
};

}  // namespace devserver
