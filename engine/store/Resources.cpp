// Resource lookup.
#include "engine/store/Resources.h"

#include <filesystem>

#include "engine/core/Settings.h"
#include "engine/store/DataFolder.h"

namespace engine {

std::string Resources::Root() { return Settings::Get("resources", QV_RESOURCES_DIR); }

std::string Resources::FullPath(std::string_view name) {
    std::filesystem::path rel(name);
    if (name.empty() || rel.is_absolute()) return "";
    for (auto& part : rel)
        if (part == "..") return "";
    return (std::filesystem::path(Root()) / rel).string();
}

std::optional<std::string> Resources::Read(std::string_view name) {
    std::string p = FullPath(name);
    if (p.empty()) return std::nullopt;
    return DataFolder::ReadFile(p);
}

}  // namespace engine
