// The browser's secret store: a file of the data folder, which the browser
// keeps in this origin's IndexedDB. A browser has no keyring a page can
// reach, so a secret is as safe as the origin's storage: any script that
// runs on this origin can read it, the player's browser profile holds it,
// and "clear site data" removes it.
#include <nlohmann/json.hpp>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/DataFolder.h"
#include "quorvel/engine/store/SecretStore.h"

namespace quorvel::engine {

namespace {
std::string FilePath() { return DataFolder::Path() + "/secrets.json"; }

nlohmann::json ReadFile() {
    auto text = DataFolder::ReadFile(FilePath());
    if (!text || text->empty()) return nlohmann::json::object();
    try {
        auto doc = nlohmann::json::parse(*text);
        if (doc.is_object()) return doc;
    } catch (const std::exception&) {
    }
    Log::Error("Secret file " + FilePath() + " is corrupt and was read as empty");
    return nlohmann::json::object();
}
}  // namespace

std::string SecretStore::Backend() { return "browser"; }

std::optional<std::string> SecretStore::Get(std::string_view key) {
    auto doc = ReadFile();
    if (auto it = doc.find(std::string(key)); it != doc.end() && it->is_string()) return it->get<std::string>();
    return std::nullopt;
}

bool SecretStore::Set(std::string_view key, std::string_view value) {
    auto doc = ReadFile();
    doc[std::string(key)] = std::string(value);
    return DataFolder::WriteFileAtomic(FilePath(), doc.dump(), 0600);
}

void SecretStore::Delete(std::string_view key) {
    auto doc = ReadFile();
    if (doc.erase(std::string(key)) > 0) DataFolder::WriteFileAtomic(FilePath(), doc.dump(), 0600);
}

}  // namespace quorvel::engine
