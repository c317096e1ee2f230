// The engine store: JSON file {"key":"text"|number}, committed by a loop poller.
#include "quorvel/engine/store/Prefs.h"

#include <nlohmann/json.hpp>

#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/store/DataFolder.h"

namespace quorvel::engine {

// Holds strings and integers in memory and saves them shortly after a change. The first call here
// runs the constructor, which registers the loop poller and the pause and quit handlers that do
// the saving. Accessors load the file on first use; changes go through Changed, which marks the
// store dirty, and Save clears the mark once the write has succeeded.
Prefs& Prefs::Instance() {
    static Prefs prefs;
    return prefs;
}

Prefs::Prefs() {
    // The callbacks keep this pointer, which relies on the instance being a static that is not
    // destroyed before the program ends.
    Loop::AddPoller([this] { CommitIfDue(); });
    App::OnPause([this](bool paused) {
        if (paused) Save();
    });
    App::OnQuit([this] { Save(); });
}

std::string Prefs::FilePath() const { return DataFolder::Path() + "/engine-prefs.json"; }

void Prefs::Load() {
    if (m_Loaded) return;
    m_Loaded = true;
    DataFolder::RemoveDeadWritersTemporaries(FilePath());
    auto text = DataFolder::ReadFile(FilePath());
    if (!text || text->empty()) return;
    try {
        auto doc = nlohmann::json::parse(*text);
        for (auto& [key, v] : doc.items()) {
            // Other kinds of value, such as true or 1.5, are skipped without treating the file as
            // corrupt.
            if (v.is_number_integer()) m_Values[key] = v.get<int>();
            else if (v.is_string()) m_Values[key] = v.get<std::string>();
        }
    } catch (const std::exception& e) {
        m_Values.clear();
        Log::Error("Preferences file " + FilePath() + " is corrupt and was read as empty: " + e.what());
    }
}

bool Prefs::HasKey(std::string_view key) {
    Load();
    return m_Values.find(key) != m_Values.end();
}

std::string Prefs::GetString(std::string_view key, std::string_view fallback) {
    Load();
    auto it = m_Values.find(key);
    if (it == m_Values.end()) return std::string(fallback);
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    // An integer is given as text, 7 as "7"; GetInt does not convert the other way.
    return std::to_string(std::get<int>(it->second));
}

int Prefs::GetInt(std::string_view key, int fallback) {
    Load();
    auto it = m_Values.find(key);
    if (it == m_Values.end()) return fallback;
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    return fallback;
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    Load();
    m_Values[std::string(key)] = std::string(value);
    Changed();
}

void Prefs::SetInt(std::string_view key, int value) {
    Load();
    m_Values[std::string(key)] = value;
    Changed();
}

void Prefs::DeleteKey(std::string_view key) {
    Load();
    // Deleting an absent key leaves the store unmarked and causes no write.
    if (auto it = m_Values.find(key); it != m_Values.end()) {
        m_Values.erase(it);
        Changed();
    }
}

void Prefs::Changed() {
    // Only the first change since the last save sets the time, so steady changes cannot put the
    // save off: changes at 10.0 and 10.4 both go out with the first poll from 10.5 on.
    if (!m_Dirty) m_ChangedAt = Time::realtimeSinceStartup();
    m_Dirty = true;
}

void Prefs::CommitIfDue() {
    if (m_Dirty && Time::realtimeSinceStartup() - m_ChangedAt >= COMMIT_DELAY) Save();
}

bool Prefs::Save() {
    // The dirty mark is set only after Load has run, so a save on a store never used cannot
    // overwrite the file with an empty map.
    if (!m_Dirty) return true;
    nlohmann::json doc = nlohmann::json::object();
    for (auto& [key, v] : m_Values) {
        if (auto* i = std::get_if<int>(&v)) doc[key] = *i;
        else doc[key] = std::get<std::string>(v);
    }
    bool ok = DataFolder::WriteFileAtomic(FilePath(), doc.dump(), 0600);
    if (ok) m_Dirty = false;
    else m_ChangedAt = Time::realtimeSinceStartup();  // try again after the delay
    return ok;
}

}  // namespace quorvel::engine
