// Resource lookup.
#include "quorvel/engine/store/Resources.h"

#include <filesystem>

#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/store/DataFolder.h"

namespace quorvel::engine {

// Joins a relative name to the resources folder and reads the file through DataFolder. The setting
// is asked for at each call, while the folder beside the program is worked out once.
std::string Resources::Root() {
    return Settings::Get("resources", BesideProgram());
}

std::string Resources::BesideProgram() {
    // Read once: the program does not move while it runs.
    static const std::string folder = [] {
        std::error_code ec;
        std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
        // For /opt/q/bin/app the two steps up give /opt/q, so the result is /opt/q/share/quorvel.
        // When the link cannot be read, the current folder is the base.
        std::filesystem::path base =
            ec ? std::filesystem::current_path(ec) : program.parent_path().parent_path();
        return (base / "share" / "quorvel").string();
    }();
    return folder;
}

std::string Resources::FullPath(std::string_view name) {
    std::filesystem::path rel(name);
    if (name.empty() || rel.is_absolute())
        return "";
    // A ".." part is refused wherever it stands.
    for (auto& part : rel)
        if (part == "..")
            return "";
    return (std::filesystem::path(Root()) / rel).string();
}

std::optional<std::string> Resources::Read(std::string_view name) {
    std::string p = FullPath(name);
    if (p.empty())
        return std::nullopt;
    return DataFolder::ReadFile(p);
}

}  // namespace quorvel::engine
