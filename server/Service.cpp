// Start-up and shutdown of the service.
#include "server/Service.h"

#include <algorithm>
#include <iostream>

#include "server/PrivateFiles.h"
#include "server/content/DictionaryFolder.h"
#include "server/db/Broadcasts.h"
#include "server/db/Migration.h"
#include "server/http/Http.h"
#include "server/http/PortCheck.h"
#include "server/ops/ProcessMetrics.h"
#include "server/routes/RouteGroups.h"
#include "server/store/Crypto.h"

namespace devserver {
namespace {

// Builds the service from its options, runs it and shuts it down, and also holds the publish
// command, which needs no running service. Create prepares the database, context and HTTP server
// in that order; Bind then takes the port, Run serves on the caller's thread or Start on an own
// one, and Stop ends either. Metrics are registered as callbacks that read the live database and
// server when asked, so those objects must outlive any reading of the metrics.
void AddDatabaseMetrics(ops::Metrics& metrics, Database& db) {
    auto stat = [&db](uint64_t PoolStats::*field) {
        return [&db, field] { return static_cast<double>(db.Stats().*field); };
    };
    metrics.Add("quorvel_db_pool_connections", "Pooled database connections by state.", "gauge",
                "state=\"busy\"", [&db] { return static_cast<double>(db.Stats().busy); });
    metrics.Add("quorvel_db_pool_connections", "Pooled database connections by state.", "gauge",
                "state=\"idle\"", [&db] {
                    const PoolStats s = db.Stats();
                    return static_cast<double>(s.size - s.busy);
                });
    metrics.Add("quorvel_db_pool_leases_total", "Connections lent to requests.", "counter", "",
                stat(&PoolStats::leases));
    metrics.Add("quorvel_db_pool_waits_total", "Leases that waited for a free connection.",
                "counter", "", stat(&PoolStats::waits));
    metrics.Add("quorvel_db_pool_timeouts_total",
                "Leases refused (503) because no connection came free in time.", "counter", "",
                stat(&PoolStats::timeouts));
    metrics.Add("quorvel_broadcast_listening",
                "1 while this service listens for the news of the others on its database.", "gauge",
                "", [&db] { return db.Broadcast().Listening() ? 1.0 : 0.0; });
    metrics.Add("quorvel_broadcast_received_total", "News received from the database.", "counter",
                "", [&db] { return static_cast<double>(db.Broadcast().Received()); });
}

// Resolves the automatic setting: 1 thread gives 0 readers, 2 to 15 give 1, and 32 give 4. An
// explicit count is returned unchecked, as ParseOptions has already compared it with the thread
// count.
size_t ReadThreads(const Options& options) {
    if (options.readThreads >= 0)
        return static_cast<size_t>(options.readThreads);
    // One worker runs everything; from two on, reads get one of their own.
    return options.threads < 2 ? 0 : std::max<size_t>(1, options.threads / 8);
}

}  // namespace

std::unique_ptr<Service> Service::Create(const Options& options, std::string& error) {
    auto games = GameRegistry::Load(options.games, error);
    if (!games)
        return nullptr;
    // `error` was set by Load in the failing case above; from here the other overload reports its
    // own failures through it.
    return Create(options, std::move(*games), error);
}

std::unique_ptr<Service> Service::Create(const Options& options, GameRegistry games,
                                         std::string& error) {
    if (!crypto::Init()) {
        error = "libsodium failed to start";
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it. From here on a failure destroys
    // a half-built service, whose destructor calls Stop; that is why Stop checks for a missing
    // context.
    std::unique_ptr<Service> service(new Service(options, std::move(games)));
    try {
        std::string url = options.database;
        if (url.empty()) {
            CreatePrivateFolder(options.data);
            // Runs before the database is opened, so that SQLite finds a file with mode 0600
            // instead of creating one with a mode of its own.
            MakePrivateDatabaseFile(options.data / "devserver.sqlite3");
            url = (options.data / "devserver.sqlite3").string();
        }
        service->m_db = Database::Open(url, options.threads);
        // Has to precede everything that uses the tables, including the demo accounts below.
        Migrate(*service->m_db, AllMigrations());
        if (options.limits.databaseMaxBytes > 0 && options.database.empty()) {
            const int64_t pageSize = service->m_db->With(
                [](Connection& c) { return c.Query("PRAGMA page_size").Int(0, 0); });
            // The cap is set in whole pages, rounded down: 1MiB with 4096-byte pages is 256. A cap
            // smaller than one page would divide to 0, so at least 1 is passed.
            service->m_db->SetMaxPages(
                std::max<int64_t>(1, static_cast<int64_t>(options.limits.databaseMaxBytes) / pageSize));
        }
        // Uses the member, since the parameter `games` was moved from above.
        service->m_context = std::make_unique<ServiceContext>(service->m_games, *service->m_db,
                                                                options.limits);
        AddDatabaseMetrics(service->m_context->metrics, *service->m_db);
        ops::AddProcessMetrics(service->m_context->metrics);
        for (const auto& [id, game] : service->m_games.Games())
            for (const DemoAccount& account : game.accounts)
                service->m_context->accounts.EnsureNameAccount(id, account.name, account.password);
    } catch (const std::exception& e) {
        // Folder, database, migration and account errors all arrive here as exceptions and leave
        // as text, so the caller sees only null and `error`.
        error = e.what();
        return nullptr;
    }
    http::Router& routes = service->m_http.Routes();
    http::ConfigureRoutes(routes);
    http::EventServer::Limits limits;
    limits.maxBodyBytes = http::MAX_BODY_BYTES;
    service->m_http.SetLimits(limits);
    // The read workers are counted in --threads: the service keeps that
    // many workers and database connections in all.
    service->m_http.SetWorkers(options.threads - ReadThreads(options));
    // Eight threads split into 7 and 1. The subtraction above relies on fewer readers than
    // threads; code that fills Options without ParseOptions has to keep to that itself.
    service->m_http.SetReadWorkers(ReadThreads(options), options.readNice);
    service->m_observer = std::make_unique<ops::RequestObserver>(
        service->m_context->metrics, options.accessLog, options.instance);
    service->m_observer->Attach(routes, http::RefuseEncodedBodies());
    // The raw pointer holds because m_observer is declared before m_http and is therefore
    // destroyed after it.
    service->m_http.OnRefused(
        [observer = service->m_observer.get()](int status) { observer->Refused(status); });
    // The address stays good when the unique_ptr is handed on, as the Service itself never moves.
    http::EventServer* core = &service->m_http;
    service->m_context->metrics.Add("quorvel_http_connections", "Connections open now.", "gauge", "",
                                    [core] { return static_cast<double>(core->Connections()); });
    service->m_context->metrics.Add(
        "quorvel_http_parked_requests", "Requests parked in the event loop (held polls).", "gauge",
        "", [core] { return static_cast<double>(core->Parked()); });
    for (const RouteGroup& group : AllRouteGroups())
        group.registerRoutes(routes, *service->m_context);
    return service;
}

// Needed before the members go: destroying a std::thread that is still joinable ends the process.
Service::~Service() {
    Stop();
}

bool Service::Bind(std::string& error) {
    std::string why;
    m_port = m_http.Bind(m_options.host, m_options.port, why);
    if (m_port <= 0) {
        // The port is probed only after a failed bind, to word the message. With port 0 there is
        // no particular port to probe.
        if (m_options.port != 0 && http::PortInUse(m_options.host, m_options.port))
            error = "port " + std::to_string(m_options.port) + " is in use";
        else
            error = "cannot listen on " + m_options.host + ":" + std::to_string(m_options.port);
        return false;
    }
    // Done here and not in Create because with port 0 the real number is known only after binding.
    if (m_options.instance.empty())
        m_observer->SetInstance(m_options.host + ":" + std::to_string(m_port));
    return true;
}

void Service::Run() {
    m_http.Run();
}

bool Service::Start(std::string& error) {
    if (!Bind(error))
        return false;
    // Binding has already happened on the caller's thread, so Start can report a failure and
    // Port() is valid once it returns.
    m_thread = std::thread([this] { Run(); });
    return true;
}

// After the join the thread is no longer joinable, so a repeated call skips it. It must not run on
// m_thread itself, which cannot join itself.
void Service::Stop() {
    // Held long polls hear of the stop first, so that they answer now.
    if (m_context)
        m_context->RequestStop();
    m_http.Stop();
    if (m_thread.joinable())
        m_thread.join();
}

// Works on the games file and the dictionary folder alone, without opening the database. Each
// failure prints its reason to standard error and gives 1, leaving standard output for the
// published version.
int RunPublish(const Options& options) {
    std::string error;
    auto games = GameRegistry::Load(options.games, error);
    if (!games) {
        std::cerr << "quorvel-devserver: " << error << "\n";
        return 1;
    }
    const Game* game = games->Find(options.game);
    if (!game) {
        std::cerr << "quorvel-devserver: no game " << options.game << " in "
                  << options.games.string() << "\n";
        return 1;
    }
    if (game->dictionaries.empty()) {
        std::cerr << "quorvel-devserver: game " << options.game << " has no dictionaries folder\n";
        return 1;
    }
    auto version = DictionaryFolder(game->dictionaries).Publish(options.name, options.file, error);
    if (!version) {
        std::cerr << "quorvel-devserver: " << error << "\n";
        return 1;
    }
    std::cout << "published " << options.name << " version " << *version << " for " << options.game
              << "\n";
    return 0;
}

}  // namespace devserver
