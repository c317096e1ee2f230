// Owner-only folder and files for the SQLite database.
#include "server/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace devserver {

namespace fs = std::filesystem;

void CreatePrivateFolder(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path p = fs::absolute(folder); !p.empty() && !fs::exists(p); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(),
                                    "cannot create " + it->string());
        // The umask may only narrow it; 0700 is already as narrow as useful.
        ::chmod(it->c_str(), 0700);
    }
    if (!fs::is_directory(folder))
        throw std::runtime_error(folder.string() + " is not a folder");
}

void MakePrivateDatabaseFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
    // Files written by an older version were 0644.
    ::fchmod(fd, 0600);
    ::close(fd);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const fs::path beside = file.string() + suffix;
        if (fs::exists(beside))
            ::chmod(beside.c_str(), 0600);
    }
}

}  // namespace devserver
