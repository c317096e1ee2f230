// Settings from the environment, the process and the settings file.
#include "quorvel/engine/core/Settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/Log.h"

namespace quorvel::engine {

namespace {
// Looks a setting up in the environment, then in the values set by this process, then in a JSON
// file read on first need. Values are held as text, and the typed getters convert what Find
// returns. Both maps live in this one shared state, and only the file's part is dropped by Reload.
struct SettingsState {
    std::map<std::string, std::string, std::less<>> set;
    std::map<std::string, std::string, std::less<>> file;
    bool loaded = false;
};
SettingsState& S() {
    static SettingsState s;
    return s;
}

// Reads the set map directly, because Find could turn to the very file being located here.
std::string FilePath() {
    if (const char* p = std::getenv("QUORVEL_SETTINGS"); p && *p) return p;
    std::string data;
    if (const char* d = std::getenv("QUORVEL_DATA_DIR"); d && *d) {
        data = d;
    } else if (auto it = S().set.find("data_dir"); it != S().set.end()) {
        data = it->second;
    } else {
        data = App::DefaultDataDir();
    }
    return data + "/settings.json";
}

void LoadFile() {
    if (S().loaded) return;
    // Marked before opening, so a missing or malformed file is not tried again until Reload.
    S().loaded = true;
    std::ifstream in(FilePath());
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    try {
        auto j = nlohmann::json::parse(ss.str());
        if (!j.is_object()) throw std::runtime_error("not an object");
        // Strings are stored bare and other values as JSON text, so true becomes "true" and 2.5
        // becomes "2.5", which the typed getters can parse.
        for (auto& [k, v] : j.items()) S().file[k] = v.is_string() ? v.get<std::string>() : v.dump();
    } catch (const std::exception& e) {
        Log::Warning("Settings file " + FilePath() + " is not valid JSON and was ignored: " + e.what());
    }
}
}  // namespace

std::string Settings::EnvName(std::string_view name) {
    std::string env = "QUORVEL_";
    for (char c : name) env += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return env;
}

std::optional<std::string> Settings::Find(std::string_view name) {
    // A variable that is set but empty still counts as found and hides the other sources.
    if (const char* v = std::getenv(EnvName(name).c_str())) return std::string(v);
    if (auto it = S().set.find(name); it != S().set.end()) return it->second;
    LoadFile();
    if (auto it = S().file.find(name); it != S().file.end()) return it->second;
    return std::nullopt;
}

std::string Settings::Get(std::string_view name, std::string_view fallback) {
    auto v = Find(name);
    return v ? *v : std::string(fallback);
}

bool Settings::GetBool(std::string_view name, bool fallback) {
    auto v = Find(name);
    if (!v) return fallback;
    // The match is case-sensitive, and other text such as "True" gives false, not the fallback.
    return *v == "1" || *v == "true" || *v == "yes" || *v == "on";
}

double Settings::GetNumber(std::string_view name, double fallback) {
    auto v = Find(name);
    if (!v) return fallback;
    try {
        size_t used = 0;
        double d = std::stod(*v, &used);
        // The whole text must be a number: "12px" stops after 2 of 4 characters and gives the
        // fallback.
        return used == v->size() ? d : fallback;
    } catch (...) {
        return fallback;
    }
}

void Settings::Set(std::string_view name, std::string value) {
    S().set[std::string(name)] = std::move(value);
}

void Settings::Reload() {
    S().file.clear();
    S().loaded = false;
}

}  // namespace quorvel::engine
