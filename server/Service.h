// The whole service: games, database, route groups and the HTTP listener.
// main.cpp runs one; the tests and the benchmark run one in-process.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "server/GameRegistry.h"
#include "server/Options.h"
#include "server/db/Database.h"
#include "server/http/EventServer.h"
#include "server/http/ServiceContext.h"
#include "server/ops/RequestObserver.h"

namespace devserver {

class Service {
public:
    // Loads the games, opens and migrates the database, creates the demo
    // accounts and registers every route group. Returns null and sets
    // `error` when any of that fails.
    static std::unique_ptr<Service> Create(const Options& options, std::string& error);
    // The same with games already in memory (tests).
    static std::unique_ptr<Service> Create(const Options& options, GameRegistry games,
                                           std::string& error);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Binds the listening socket; false with `error` when it cannot.
    bool Bind(std::string& error);
    // The bound port (after Bind).
    int Port() const { return m_port; }
    // Serves until Stop; call after Bind.
    void Run();
    // Bind and serve on a thread of the service's own.
    bool Start(std::string& error);
    // Answers every held long poll at once, stops accepting, closes idle
    // connections and waits for the serving thread, if any. Safe to call
    // from another thread than the one in Run, and more than once.
    void Stop();

    http::EventServer& Http() { return m_http; }
    ServiceContext& Context() { return *m_context; }

private:
    Service(const Options& options, GameRegistry games)
        : m_options(options), m_games(std::move(games)) {}

    Options m_options;
    GameRegistry m_games;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<ServiceContext> m_context;
    std::unique_ptr<ops::RequestObserver> m_observer;
    http::EventServer m_http;
    int m_port = 0;
    std::thread m_thread;
};

// `quorvel-devserver publish`: returns the process exit code.
int RunPublish(const Options& options);

}  // namespace devserver
