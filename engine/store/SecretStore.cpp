// Secret Service through libsecret, with a 0600 file as the fallback.
#include "quorvel/engine/store/SecretStore.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/store/DataFolder.h"

namespace quorvel::engine {

namespace {

// Keeps secrets in the desktop keyring when it answers, otherwise in a JSON file in the data
// folder. KeyringUsable makes that choice, and the public calls ask it first. A keyring entry is
// identified by two attributes, the app's name and the key. The file has no copy in memory: each
// access reads it anew, and a change rewrites it whole.
const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.quorvel.Secret",
        SECRET_SCHEMA_NONE,
        {{"app", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Probed once: a keyring that does not answer would otherwise stall every call.
bool KeyringUsable() {
    // The first call decides for the rest of the process; a setting changed later has no effect on
    // the choice.
    static const bool usable = [] {
        if (Settings::Get("secret_store") == "file") return false;
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // An unset or empty bus address counts as no keyring, and no lookup is tried.
        if (!bus || !*bus) return false;
        GError* error = nullptr;
        // What the probe finds does not matter: an absent entry returns null without an error and
        // still proves that the service answers. Only an error rules the keyring out.
        gchar* probe = secret_password_lookup_sync(Schema(), nullptr, &error, "app",
                                                   App::Name().c_str(), "key", "__probe__", nullptr);
        if (probe) secret_password_free(probe);
        if (error) {
            g_error_free(error);
            return false;
        }
        return true;
    }();
    return usable;
}

std::string FilePath() { return DataFolder::Path() + "/secrets.json"; }

nlohmann::json ReadFile() {
    // A killed writer's temporary holds secrets too: sweep once per file.
    static std::string swept;
    // The path follows the data folder setting, so the sweep is remembered by path and runs again
    // when the folder changes.
    if (swept != FilePath()) {
        swept = FilePath();
        DataFolder::RemoveDeadWritersTemporaries(swept);
    }
    auto text = DataFolder::ReadFile(FilePath());
    if (!text || text->empty()) return nlohmann::json::object();
    try {
        auto doc = nlohmann::json::parse(*text);
        // Valid JSON that is not an object, such as [], falls through to the same log line as a
        // parse failure.
        if (doc.is_object()) return doc;
    } catch (const std::exception&) {
    }
    Log::Error("Secret file " + FilePath() + " is corrupt and was read as empty");
    return nlohmann::json::object();
}

}  // namespace

std::string SecretStore::Backend() { return KeyringUsable() ? "keyring" : "file"; }

std::optional<std::string> SecretStore::Get(std::string_view key) {
    std::string k(key);
    if (KeyringUsable()) {
        GError* error = nullptr;
        // The attributes are variadic name and value pairs, and the closing nullptr is what ends
        // them.
        gchar* value = secret_password_lookup_sync(Schema(), nullptr, &error, "app",
                                                   App::Name().c_str(), "key", k.c_str(), nullptr);
        if (error) g_error_free(error);
        if (!value) return std::nullopt;
        // Copied out first, because the returned buffer belongs to libsecret's allocator and is
        // released on the next line.
        std::string out(value);
        secret_password_free(value);
        return out;
    }
    auto doc = ReadFile();
    // An entry that is not a string counts as absent.
    if (auto it = doc.find(k); it != doc.end() && it->is_string()) return it->get<std::string>();
    return std::nullopt;
}

bool SecretStore::Set(std::string_view key, std::string_view value) {
    std::string k(key), v(value);
    if (KeyringUsable()) {
        GError* error = nullptr;
        std::string label = App::Name() + " " + k;
        gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 v.c_str(), nullptr, &error, "app", App::Name().c_str(),
                                                 "key", k.c_str(), nullptr);
        if (error) g_error_free(error);
        if (ok) return true;
        Log::Warning("Keyring refused a secret; keeping it in the private file instead");
    }
    // The whole document is read first so that the other keys survive the rewrite.
    auto doc = ReadFile();
    doc[k] = v;
    // The mode is applied as the temporary is created, before any of the text is written, and
    // stays with the file through the rename.
    return DataFolder::WriteFileAtomic(FilePath(), doc.dump(), 0600);
}

void SecretStore::Delete(std::string_view key) {
    std::string k(key);
    if (KeyringUsable()) {
        GError* error = nullptr;
        secret_password_clear_sync(Schema(), nullptr, &error, "app", App::Name().c_str(), "key",
                                   k.c_str(), nullptr);
        if (error) g_error_free(error);
    }
    // Done with a usable keyring as well, since Set may have put this key in the file after a
    // refusal.
    auto doc = ReadFile();
    // erase returns the number of entries removed, so an absent key causes no write.
    if (doc.erase(k) > 0) DataFolder::WriteFileAtomic(FilePath(), doc.dump(), 0600);
}

}  // namespace quorvel::engine
