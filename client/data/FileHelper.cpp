// Local and built-in dictionary files. Writes go through the data folder's
// atomic write, and staged files are renamed into place.
#include "quorvel/client/data/FileHelper.h"

#include <filesystem>
#include <system_error>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/DataFolder.h"
#include "quorvel/engine/store/Resources.h"

namespace quorvel {

namespace {
// Maps dictionary names to suffixed file names and reads, replaces or stages those files, either
// in the data folder or among the built-in resources. A staged replacement runs Stage, then
// CommitStaged or DropStaged. Nothing is remembered between them: each call works out the path
// again from name and toResources, so both must be the same throughout.
constexpr std::string_view SUFFIX = "_v2";
constexpr std::string_view STAGED = ".update";
}  // namespace

std::string FileHelper::GetPathForFile(std::string_view name) {
    return engine::DataFolder::Path() + "/" + std::string(name) + std::string(SUFFIX);
}

std::string FileHelper::GetPathForResourcesFile(std::string_view name) {
    return engine::Resources::Root() + "/dictionaries/" + std::string(name) + std::string(SUFFIX) + ".json";
}

std::string FileHelper::TargetPath(std::string_view name, bool toResources) {
    if (toResources) return GetPathForResourcesFile(name);
    // Empty when the name would leave the data folder.
    return engine::DataFolder::FullPath(std::string(name) + std::string(SUFFIX));
}

bool FileHelper::SaveToFile(std::string_view name, std::string_view text) {
    return engine::DataFolder::WriteAtomic(std::string(name) + std::string(SUFFIX), text);
}

bool FileHelper::SaveToResourcesFile(std::string_view name, std::string_view text) {
    return engine::DataFolder::WriteFileAtomic(GetPathForResourcesFile(name), text);
}

std::optional<std::string> FileHelper::LoadFromFile(std::string_view name) {
    return engine::DataFolder::Read(std::string(name) + std::string(SUFFIX));
}

std::optional<std::string> FileHelper::LoadFromResourcesFile(std::string_view name) {
    // The path here is relative to the resources, so it must stay in step with
    // GetPathForResourcesFile, which SaveToResourcesFile writes to.
    return engine::Resources::Read("dictionaries/" + std::string(name) + std::string(SUFFIX) + ".json");
}

bool FileHelper::Stage(std::string_view name, std::string_view text, bool toResources) {
    const std::string target = TargetPath(name, toResources);
    if (target.empty()) return false;
    // The temporary file is a sibling of the target, "heroes_v2.update" beside "heroes_v2", so the
    // later rename stays within one folder.
    return engine::DataFolder::WriteFileAtomic(target + std::string(STAGED), text);
}

bool FileHelper::CommitStaged(std::string_view name, bool toResources) {
    const std::string target = TargetPath(name, toResources);
    if (target.empty()) return false;
    std::error_code ec;
    // Rename replaces an existing target. Without an earlier Stage there is no source file, so it
    // fails through ec rather than an exception, and the target stays as it was.
    std::filesystem::rename(target + std::string(STAGED), target, ec);
    if (ec) {
        engine::Log::Error("Could not replace " + target + ": " + ec.message());
        return false;
    }
    return true;
}

void FileHelper::DropStaged(std::string_view name, bool toResources) {
    const std::string target = TargetPath(name, toResources);
    if (target.empty()) return;
    std::error_code ec;
    // A staged file that is already gone isn't an error here, and other failures are ignored
    // through ec.
    std::filesystem::remove(target + std::string(STAGED), ec);
}

}  // namespace quorvel
