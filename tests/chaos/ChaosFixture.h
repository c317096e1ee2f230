// The chaos tests' fixture: a fresh folder, the reference service on a free
// port with the chaos games file, a reader that signs in through the page
// API as any device, the kill count of this run (QV_CHAOS_KILLS, 20 unless
// told) and the figures table every kill test prints.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "tests/e2e/DevServerProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FreePort.h"
#include "tests/support/ServiceProcess.h"

namespace chaos {

/// The game of the chaos driver (games.json).
inline constexpr const char* DRIVER_GAME = "chaos-driver";
inline constexpr const char* DRIVER_KEY = "chaos-driver-public-key";

inline bool InCi() {
    const char* ci = ::getenv("CI");
    return ci && std::string(ci) == "true";
}

inline int KillCount() {
    const char* n = ::getenv("QV_CHAOS_KILLS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 20;
}

/// The seed of this run's kill schedule: QV_CHAOS_SEED replays a printed one.
inline unsigned ChaosSeed() {
    static const unsigned seed = [] {
        const char* s = ::getenv("QV_CHAOS_SEED");
        if (s && *s)
            return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
        return static_cast<unsigned>(std::random_device{}());
    }();
    return seed;
}

inline bool HaveBrowser() {
    for (const char* p :
         {"/usr/lib/chromium/chromium-headless-shell", "/usr/bin/chromium-headless-shell"})
        if (::access(p, X_OK) == 0)
            return true;
    return ::getenv("QUORVEL_CHROMIUM") != nullptr;
}

/// One player of a game, signed in with a device id, reading the service as
/// that player: through the page API (the page's guest login) or through
/// the backend (its device login; each read names the game in its query).
class PlayerReader {
public:
    enum class Through { Page, Backend };

    PlayerReader(Through through, int port, const std::string& game, const std::string& key,
                 const std::string& device)
        : m_Client("127.0.0.1", port) {
        m_Client.set_connection_timeout(5);
        m_Client.set_read_timeout(10);
        const bool page = through == Through::Page;
        if (!page)
            m_GameQuery = "game_id=" + game + "&public_key=" + key;
        nlohmann::json body = {{"game_id", game}, {"public_key", key}, {"device_id", device}};
        auto r = m_Client.Post(page ? "/page/auth/guest" : "/v1/auth/device", body.dump(),
                               "application/json");
        if (r && r->status == 200)
            m_Token = nlohmann::json::parse(r->body).value(page ? "token" : "accessToken", "");
    }
    bool signedIn() const { return !m_Token.empty(); }
    std::optional<nlohmann::json> Get(const std::string& path) {
        std::string target = path;
        if (!m_GameQuery.empty())
            target += (path.find('?') == std::string::npos ? "?" : "&") + m_GameQuery;
        auto r = m_Client.Get(target, {{"Authorization", "Bearer " + m_Token}});
        if (!r || r->status != 200)
            return std::nullopt;
        auto j = nlohmann::json::parse(r->body, nullptr, false);
        if (j.is_discarded())
            return std::nullopt;
        return j;
    }

private:
    httplib::Client m_Client;
    std::string m_Token;
    std::string m_GameQuery;
};

/// A player reading through the page API.
class PageReader : public PlayerReader {
public:
    PageReader(int port, const std::string& game, const std::string& key, const std::string& device)
        : PlayerReader(Through::Page, port, game, key, device) {}
};

/// What a kill test counts, printed as one table row.
struct Tally {
    std::string what;
    int runs = 0, kills = 0;
    long sent = 0, stored = 0, lost = 0, doubled = 0;
    void Print() const {
        std::printf("\n%-22s %6s %6s %10s %10s %6s %8s\n", "chaos", "runs", "kills", "sent",
                    "stored", "lost", "doubled");
        std::printf("%-22s %6d %6d %10ld %10ld %6ld %8ld\n", what.c_str(), runs, kills, sent,
                    stored, lost, doubled);
        std::printf("kill schedule seed: %u (QV_CHAOS_SEED=%u replays it)\n\n", ChaosSeed(),
                    ChaosSeed());
        std::fflush(stdout);
    }
};

class ChaosTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qvchaos-XXXXXX";
        folder = ::mkdtemp(tmpl);
        // Browser profiles of this test's processes go here, not among others'.
        std::filesystem::create_directories(folder + "/tmp");
        env["TMPDIR"] = folder + "/tmp";
        env["QUORVEL_SECRET_STORE"] = "file";
        // One machine for every process of the test, whatever this one has.
        std::FILE* f = std::fopen((folder + "/machine-id").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("5f0c1e7a9b2d4c6e8f0a1b2c3d4e5f60\n", f);
        std::fclose(f);
        env["QUORVEL_MACHINE_ID_FILE"] = folder + "/machine-id";
    }
    void TearDown() override {
        movable.reset();
        service.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    /// Starts the reference service; every client setting points at it.
    void StartService() {
        service = std::make_unique<e2e::DevServerProcess>(QV_DEVSERVER_BINARY, QV_CHAOS_GAMES_FILE,
                                                          folder + "/devserver");
        ASSERT_GT(service->port(), 0)
            << "the reference service did not start: " << service->firstLine;
        PointClientsAt(service->port());
    }
    /// The reference service on a port of the test's choosing, on the data
    /// of the first start, so that a restart comes back where the clients
    /// look. Null when it cannot listen there (a port just freed may take a
    /// moment).
    std::unique_ptr<testsupport::ServiceProcess> StartServiceAt(int port) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            auto s = std::make_unique<testsupport::ServiceProcess>(
                QV_DEVSERVER_BINARY,
                std::vector<std::string>{"--host", "127.0.0.1", "--data", folder + "/devserver",
                                         "--games", QV_CHAOS_GAMES_FILE, "--access-log", "off",
                                         "--port", std::to_string(port)});
            if (s->port() == port)
                return s;
            s->Kill();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return nullptr;
    }
    void PointClientsAt(int port) {
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        for (const char* s :
             {"QUORVEL_PAGE_URL", "QUORVEL_API_URL", "QUORVEL_CDN_URL", "QUORVEL_GENERATOR_URL"})
            env[s] = base;
    }
    void RequireBrowser() {
        if (HaveBrowser())
            return;
        if (InCi())
            FAIL() << "no Chromium (CI needs chromium-headless-shell)";
        GTEST_SKIP() << "chromium-headless-shell is not installed";
    }

    std::string folder;
    std::map<std::string, std::string> env;
    std::unique_ptr<e2e::DevServerProcess> service;
    /// A service started with StartServiceAt.
    std::unique_ptr<testsupport::ServiceProcess> movable;
    std::mt19937 random{ChaosSeed()};
};

/// The JSON object of a line, empty when it is not one (a line cut by a kill).
inline nlohmann::json ParseLine(const std::string& line) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    return j.is_discarded() || !j.is_object() ? nlohmann::json::object() : j;
}

}  // namespace chaos
