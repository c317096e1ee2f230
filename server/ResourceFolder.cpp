// The service's resources folder, found from the program's own location so
// that an installed service can be moved with its prefix.
#include "server/ResourceFolder.h"

#include <cstdlib>

namespace devserver {

std::filesystem::path ResourceFolder() {
    if (const char* resources = std::getenv("QUORVEL_RESOURCES"); resources && *resources)
        return resources;
    // Read once: the program does not move while it runs.
    static const std::filesystem::path beside = [] {
        std::error_code ec;
        std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
        std::filesystem::path base =
            ec ? std::filesystem::current_path(ec) : program.parent_path().parent_path();
        return base / "share" / "quorvel";
    }();
    return beside;
}

}  // namespace devserver
