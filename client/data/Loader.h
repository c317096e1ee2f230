// Keeps the device's copy of the game's data dictionaries up to date: reads
// the content server's versions file, downloads the dictionaries whose
// version changed and stores them together with the new versions file, all
// or nothing. Readers get the local copy, else the built-in one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvel/client/data/LoaderRecords.h"
#include "quorvel/engine/core/Task.h"

namespace quorvel {

class Loader {
public:
    using Completed = std::function<void()>;
    /// (label, fraction): "versions" at 0, then each dictionary before its download.
    using Progress = std::function<void(const std::string&, float)>;

    static constexpr float WAITING_TIME = 0.2f;
    static constexpr const char* KEY_DICTIONARIES = "dictionaries";
    static constexpr const char* KEY_DICTIONARY_NAME = "name";
    static constexpr const char* KEY_DICTIONARY_VERSION = "version";
    static constexpr const char* DICTIONARY_VERSIONS = "versions";
    /// Checks of one download before it is abandoned.
    static constexpr int DOWNLOAD_TICKS = 25;
    /// Attempts per file; repeats after an empty answer count against them too.
    static constexpr int ATTEMPTS = 3;

    Loader(std::string gameId, std::string publicKey, bool oldAdmin, bool saveToResources);

    /// The load run, as a task for a host object. `onCompleted` runs once at
    /// the end, whether or not anything could be fetched.
    engine::Task Load(Completed onCompleted, Progress onProgress = {});
    /// Nothing until the run has ended; then the local copy when present and
    /// not empty, else the built-in copy, else nothing.
    std::optional<std::string> GetDictionary(std::string_view name) const;
    /// Downloads the generated classes of the game once; the text is none on failure.
    engine::Task GetClasses(std::function<void(std::optional<std::string>)> onCompleted);

    LoadingState State() const { return m_LoadingState; }

    const std::string DOWNLOAD_URL;
    const std::string VERSIONS_FILE_NAME;
    const std::string GAME_ID;
    const std::string PUBLIC_KEY;
    const bool SAVE_TO_RESOURCES;

    /// A name from the network that can safely become part of a file name.
    static bool IsPlainName(std::string_view name);
    /// The versions file; none for an absent or empty text, or one that is not valid JSON.
    static std::optional<VersionFile> ParseVersions(const std::optional<std::string>& text, bool* invalid = nullptr);
    static const char* GetExtension(DictionaryType type);
    /// Status 0 (no answer) and 404 count as a failed attempt.
    static bool IsError(int64_t code) { return code == 0 || code == 404; }

private:
    engine::Task LoadDictionaries(std::string versionsText, Progress onProgress);
    engine::Task LoadFile(std::string name, DictionaryType type, int32_t version, WWWResult& result, int& attempts);
    engine::Task TryLoadFile(std::string url, WWWResult& result);
    /// The local versions file, else the built-in one. `invalid` is set when
    /// the text found is not valid JSON.
    std::optional<VersionFile> LoadLocalVersions(bool& invalid) const;
    /// Writes every file beside its target first and then puts them in place,
    /// the versions file last; false and nothing changed when a write fails.
    bool SaveAll(const std::vector<std::pair<std::string, std::string>>& files);
    std::string GetDictionaryName(std::string_view name) const { return GAME_ID + "_" + std::string(name); }
    void OnLoadCompleted(const Completed& onCompleted);

    LoadingState m_LoadingState = LoadingState::None;
};

}  // namespace quorvel
