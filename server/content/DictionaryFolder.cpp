// Reading and publishing dictionary files. Names are checked against a
// strict pattern before they touch the file system.
#include "server/content/DictionaryFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace devserver {
namespace {

using nlohmann::json;

// An empty file gives an empty string; nullopt means the file could not be opened.
std::optional<std::string> Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes a sibling temp file and renames it over `path`, so a reader opens either the old content
// or the new one. The temp name is fixed per target, so two writers of one path must not overlap;
// Publish calls this under its FolderLock.
bool WriteAtomically(const std::filesystem::path& path, const std::string& text) {
    const auto temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        // The flush brings a write error such as a full disk to light before the rename, while
        // `path` still has its old content.
        if (!out || !(out << text) || !out.flush())
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

// Holds an exclusive lock on the folder's lock file while alive, so two
// publishes never hand out the same version.
struct FolderLock {
    explicit FolderLock(const std::filesystem::path& folder) {
        // The lock belongs to this open file, so it also excludes another FolderLock in the same
        // process. O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, and
        // the lock with it.
        fd = ::open((folder / ".publish.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::flock(fd, LOCK_EX);
    }
    ~FolderLock() {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
};

}  // namespace

bool DictionaryFolder::IsSafeName(const std::string& name) {
    if (name.empty() || name.size() > 128)
        return false;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    return true;
}

// ("items", 0) gives items.json and ("items", 3) gives items_v3.json.
std::string DictionaryFolder::FileName(const std::string& name, int version) {
    return version == 0 ? name + ".json" : name + "_v" + std::to_string(version) + ".json";
}

std::optional<std::string> DictionaryFolder::Read(const std::string& fileName) const {
    constexpr std::string_view ext = ".json";
    // The part before ".json" must pass IsSafeName: "items_v2.json" is read, "../items.json" is
    // refused for its dots and slash. The length test comes first so that the offsets below cannot
    // wrap under zero.
    if (m_folder.empty() || fileName.size() <= ext.size() ||
        fileName.compare(fileName.size() - ext.size(), ext.size(), ext) != 0 ||
        !IsSafeName(fileName.substr(0, fileName.size() - ext.size())))
        return std::nullopt;
    return Slurp(m_folder / fileName);
}

std::vector<DictionaryEntry> DictionaryFolder::Versions() const {
    std::vector<DictionaryEntry> out;
    auto text = Read("versions.json");
    if (!text)
        return out;
    // With exceptions off, malformed text yields a discarded value, which fails is_object and so
    // gives an empty list.
    json doc = json::parse(*text, nullptr, false);
    if (!doc.is_object() || !doc.contains("dictionaries") || !doc["dictionaries"].is_array())
        return out;
    for (const json& e : doc["dictionaries"]) {
        if (!e.is_object() || !e.contains("name") || !e["name"].is_string())
            continue;
        // A missing or non-integer version counts as 0, the plain <name>.json.
        const int version =
            e.contains("version") && e["version"].is_number_integer() ? e["version"].get<int>() : 0;
        out.push_back({e["name"].get<std::string>(), version});
    }
    return out;
}

std::optional<int> DictionaryFolder::Publish(const std::string& name,
                                             const std::filesystem::path& source,
                                             std::string& error) {
    if (!IsSafeName(name)) {
        error = "dictionary names may hold only letters, digits, '_' and '-'";
        return std::nullopt;
    }
    auto text = Slurp(source);
    if (!text) {
        error = "cannot read " + source.string();
        return std::nullopt;
    }
    if (json::parse(*text, nullptr, false).is_discarded()) {
        error = source.string() + " is not valid JSON";
        return std::nullopt;
    }
    std::error_code ec;
    // The folder must exist before FolderLock can create its file in it.
    std::filesystem::create_directories(m_folder, ec);
    FolderLock lock(m_folder);

    // Read only after the lock is requested: a list read earlier could be stale and yield a number
    // already used.
    auto entries = Versions();
    int version = 1;
    bool listed = false;
    for (auto& e : entries) {
        if (e.name == name) {
            // An entry at version 3 becomes 4, written as items_v4.json for "items"; an unlisted
            // name starts at 1.
            e.version += 1;
            version = e.version;
            listed = true;
        }
    }
    if (!listed)
        entries.push_back({name, version});
    // If the versions.json write below fails, the list still says 3, so a retry picks 4 again and
    // replaces this file.
    if (!WriteAtomically(m_folder / FileName(name, version), *text)) {
        error = "cannot write into " + m_folder.string();
        return std::nullopt;
    }
    json doc{{"dictionaries", json::array()}};
    // The list is rebuilt from DictionaryEntry alone, so a new field in versions.json must be
    // carried there to survive a publish.
    for (const auto& e : entries)
        doc["dictionaries"].push_back(json{{"name", e.name}, {"version", e.version}});
    if (!WriteAtomically(m_folder / "versions.json", doc.dump(2) + "\n")) {
        error = "cannot write versions.json into " + m_folder.string();
        return std::nullopt;
    }
    return version;
}

}  // namespace devserver
