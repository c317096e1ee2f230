// quorvel-devserver: the reference Quorvel service for local development.
#include <csignal>
#include <iostream>

#include "server/Options.h"
#include "server/Service.h"
#include "server/http/Http.h"

int main(int argc, char** argv) {
    using devserver::Options;
    Options options = devserver::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.mode) {
        case Options::Mode::Help:
            std::cout << devserver::Usage();
            return 0;
        case Options::Mode::Invalid:
            std::cerr << "quorvel-devserver: " << options.error << "\n" << devserver::Usage();
            return 2;
        case Options::Mode::Publish:
            return devserver::RunPublish(options);
        case Options::Mode::Serve:
            break;
    }

    // Signals are taken by the event loop (a signalfd), where stopping the
    // server is safe; no thread waits for them alone.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::string error;
    auto service = devserver::Service::Create(options, error);
    if (!service || !service->Bind(error)) {
        std::cerr << "quorvel-devserver: " << error << "\n";
        return 1;
    }
    // Never the URL itself: it may carry a password.
    devserver::http::LogLine(options.database.empty()
                                 ? "data in SQLite at " +
                                       (options.data / "devserver.sqlite3").string()
                                 : std::string("data in PostgreSQL"));
    // Standard output that carries the access log holds its JSON lines and
    // nothing else, so it can be piped straight into a reader of JSON.
    std::ostream& banner = options.accessLog == "-" ? std::cerr : std::cout;
    banner << "quorvel-devserver listening on http://" << options.host << ":" << service->Port()
           << std::endl;
    service->Http().OnStopSignals([&](int received) {
        devserver::http::LogLine(std::string("stopping on ") +
                                 (received == SIGTERM ? "SIGTERM" : "SIGINT"));
        // Held long polls are answered at once and idle connections closed,
        // so the stop never waits for a poll's time to run out.
        service->Stop();
    });
    service->Run();
    return 0;
}
