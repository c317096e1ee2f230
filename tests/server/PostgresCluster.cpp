// Cluster set-up by the PostgreSQL tools. PostgreSQL refuses to run as
// root, so a root test process runs them as the postgres user.
#include "PostgresCluster.h"
#include "tests/support/FreePort.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// The lowest version wins when several are installed: with 15 and 16 present, 15 is used. Both
// tools must be there; otherwise the result is empty and Start gives up.
std::string FindBin() {
    for (const char* dir :
         {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin", "/usr/lib/postgresql/17/bin"})
        if (fs::exists(fs::path(dir) / "initdb") && fs::exists(fs::path(dir) / "pg_ctl"))
            return dir;
    return {};
}

// Prefix that runs a command as the cluster's owner.
std::string AsOwner() {
    return ::geteuid() == 0 ? "runuser -u postgres -- " : "";
}

// The command goes through the shell unquoted, so paths put into it must hold no spaces. Only the
// exit status survives, as the output is thrown away.
bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Changes the folder alone, not its contents, so it is called while the folder is still empty.
bool GiveToOwner(const std::string& path) {
    if (::geteuid() != 0)
        return true;
    const passwd* pw = ::getpwnam("postgres");
    return pw && ::chown(path.c_str(), pw->pw_uid, pw->pw_gid) == 0;
}

// The template data folder, made once under a lock; initdb is the slow part.
std::string Template(const std::string& bin, std::string& why) {
    // For user 1000 and version 16 this gives /tmp/qv-pg-template-1000-16, so users and data
    // formats are never mixed.
    const std::string base = "/tmp/qv-pg-template-" + std::to_string(::geteuid()) + "-" +
                             fs::path(bin).parent_path().filename().string();
    // The lock file lies beside the folder, which remove_all below may delete. O_CLOEXEC keeps the
    // tools started here from inheriting the descriptor and holding the lock.
    const int lock = ::open((base + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        why = "cannot lock the PostgreSQL template";
        if (lock >= 0)
            ::close(lock);
        return {};
    }
    const std::string data = base + "/data";
    // The marker is written last, so a set-up cut short leaves none and the next process starts
    // over.
    if (!fs::exists(base + "/ready")) {
        std::error_code ec;
        fs::remove_all(base, ec);
        fs::create_directories(base, ec);
        // Trust authentication and the user qv are what Url relies on: it carries no password.
        if (!GiveToOwner(base) || !Run(AsOwner() + bin + "/initdb -D " + data +
                                       " -A trust -U qv -E UTF8 --locale=C --no-sync")) {
            why = "initdb failed";
            ::close(lock);
            return {};
        }
        std::ofstream(base + "/ready") << "ok\n";
    }
    ::close(lock);
    return data;
}

}  // namespace

std::unique_ptr<PostgresCluster> PostgresCluster::Start(std::string& why) {
    const std::string bin = FindBin();
    if (bin.empty()) {
        why = "PostgreSQL server binaries not found";
        return nullptr;
    }
    if (::geteuid() == 0 && !::getpwnam("postgres")) {
        why = "running as root and there is no postgres user";
        return nullptr;
    }
    const std::string templ = Template(bin, why);
    if (templ.empty())
        return nullptr;

    char pattern[] = "/tmp/qvpg-XXXXXX";
    if (!::mkdtemp(pattern)) {
        why = "mkdtemp failed";
        return nullptr;
    }
    // The constructor is private, so make_unique cannot be used. From here on the destructor
    // cleans up on every early return.
    std::unique_ptr<PostgresCluster> cluster(new PostgresCluster());
    cluster->m_dir = pattern;
    cluster->m_bin = bin;
    // The folder belongs to this process until it is handed over, and cp runs as the owner, so the
    // order matters. The -a keeps the modes, which PostgreSQL checks at start.
    if (!GiveToOwner(cluster->m_dir) ||
        !Run(AsOwner() + "cp -a " + templ + " " + cluster->m_dir + "/data")) {
        why = "cannot copy the PostgreSQL template";
        return nullptr;
    }
    // A port can be taken between the probe and the start; try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        cluster->m_port = testsupport::FreeLoopbackPort();
        if (cluster->StartAgain())
            return cluster;
    }
    why = "pg_ctl start failed (see " + cluster->m_dir + "/log)";
    return nullptr;
}

bool PostgresCluster::StartAgain() {
    // The Unix socket goes into the private folder too. Durability is switched off for speed, as
    // the data is thrown away.
    const std::string options =
        "-p " + std::to_string(m_port) + " -k " + m_dir +
        " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off"
        " -c full_page_writes=off -c max_connections=200";
    // The single quotes keep the options one argument; -w waits until the server accepts
    // connections or 30 s pass.
    m_running = Run(AsOwner() + m_bin + "/pg_ctl -D " + m_dir + "/data -l " + m_dir + "/log -o '" +
                    options + "' -w -t 30 start");
    return m_running;
}

bool PostgresCluster::Stop() {
    // A failed stop leaves m_running true, so the destructor tries again.
    m_running = !Run(AsOwner() + m_bin + "/pg_ctl -D " + m_dir + "/data -m fast -w -t 30 stop");
    return !m_running;
}

bool PostgresCluster::Crash() {
    m_running = !Run(AsOwner() + m_bin + "/pg_ctl -D " + m_dir + "/data -m immediate -w -t 30 stop");
    return !m_running;
}

PostgresCluster::~PostgresCluster() {
    // The server has to be down before its folder is removed; with the data discarded, the
    // immediate mode is enough.
    if (m_running)
        Run(AsOwner() + m_bin + "/pg_ctl -D " + m_dir + "/data -m immediate -w stop");
    std::error_code ec;
    if (!m_dir.empty())
        fs::remove_all(m_dir, ec);
}

std::string PostgresCluster::Url() const {
    return "postgresql://qv@127.0.0.1:" + std::to_string(m_port) + "/postgres";
}

}  // namespace testsupport
