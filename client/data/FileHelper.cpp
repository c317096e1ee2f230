// Local and built-in dictionary files. Writes go through the data folder's
// atomic write, and staged files are renamed into place.
#include "quorvel/client/data/FileHelper.h"

#include <filesystem>
#include <set>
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
    // Synced but not renamed, nor its folder synced: nothing reads a staged
    // copy, and the commit makes the names durable once for them all.
    return engine::DataFolder::WriteFileSynced(target + std::string(STAGED), text);
}

bool FileHelper::CommitAllStaged(const std::vector<std::string>& names, bool toResources) {
    std::vector<std::string> targets;
    for (const std::string& name : names) {
        targets.push_back(TargetPath(name, toResources));
        if (targets.back().empty()) {
            for (const std::string& n : names) DropStaged(n, toResources);
            return false;
        }
    }
    // The folders the targets are in, each synced once per step.
    auto syncFolders = [&](size_t from, size_t to) {
        std::set<std::string> done;
        bool ok = true;
        for (size_t i = from; i < to; ++i) {
            const std::string dir = std::filesystem::path(targets[i]).parent_path().string();
            if (!done.insert(dir).second) continue;
            std::vector<std::string> committed;
            for (size_t j = from; j < to; ++j)
                if (std::filesystem::path(targets[j]).parent_path().string() == dir) committed.push_back(targets[j]);
            ok = engine::DataFolder::SyncFolder(dir, committed) && ok;
        }
        return ok;
    };
    const size_t last = targets.empty() ? 0 : targets.size() - 1;
    for (size_t i = 0; i < targets.size(); ++i) {
        // Everything before the last is durable before the last moves.
        const bool ok = (i != last || syncFolders(0, last)) &&
                        engine::DataFolder::RenameFile(targets[i] + std::string(STAGED), targets[i]);
        if (!ok) {
            for (size_t j = i; j < names.size(); ++j) DropStaged(names[j], toResources);
            return false;
        }
    }
    return syncFolders(last, targets.size());
}

bool FileHelper::CommitStaged(std::string_view name, bool toResources) {
    return CommitAllStaged({std::string(name)}, toResources);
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
