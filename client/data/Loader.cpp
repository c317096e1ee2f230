// The dictionary load run: versions file, choice of changed dictionaries,
// downloads with retries as tasks, and the all-or-nothing write.
#include "quorvel/client/data/Loader.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "quorvel/client/core/Constants.h"
#include "quorvel/client/core/TextForms.h"
#include "quorvel/client/data/FileHelper.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/net/HttpClient.h"

namespace quorvel {

namespace {

// The empty test comes first because back() on an empty string is undefined. An empty base becomes
// "/", and a base that already ends in a slash is returned unchanged.
std::string WithSlash(std::string base) {
    if (base.empty() || base.back() != '/') base += '/';
    return base;
}

std::string DownloadUrl(const std::string& gameId, bool oldAdmin) {
    return WithSlash(GeneralConstants::CDN_URL()) + (oldAdmin ? "dictionaries/" : "entities/") + gameId + "/";
}

}  // namespace

// Members are initialised in the order the class declares them, not in the order written here.
// DOWNLOAD_URL and VERSIONS_FILE_NAME must stay declared before GAME_ID, because they read gameId
// before it is moved from.
Loader::Loader(std::string gameId, std::string publicKey, bool oldAdmin, bool saveToResources)
    : DOWNLOAD_URL(DownloadUrl(gameId, oldAdmin)),
      VERSIONS_FILE_NAME(gameId + "_versions"),
      GAME_ID(std::move(gameId)),
      PUBLIC_KEY(std::move(publicKey)),
      SAVE_TO_RESOURCES(saveToResources) {}

bool Loader::IsPlainName(std::string_view name) {
    if (name.empty()) return false;
    // The explicit length 3 keeps the NUL character in the set; built from the literal alone, the
    // view would end before it and a name with an embedded NUL would pass.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
    // Two dots in a row are refused anywhere, so "a..b" fails while "a.b" passes.
    return name.find("..") == std::string_view::npos;
}

const char* Loader::GetExtension(DictionaryType type) { return type == DictionaryType::XML ? ".xml" : ".json"; }

// Three outcomes are kept apart: no text gives none, broken JSON gives none with `invalid` set,
// and valid JSON of an unexpected shape gives a file with no entries.
std::optional<VersionFile> Loader::ParseVersions(const std::optional<std::string>& text, bool* invalid) {
    if (invalid) *invalid = false;
    if (!text || text->empty()) return std::nullopt;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded()) {
        if (invalid) *invalid = true;
        return std::nullopt;
    }
    VersionFile file;
    if (!j.is_object()) return file;
    auto list = j.find(KEY_DICTIONARIES);
    if (list == j.end() || !list->is_array()) return file;
    for (const auto& entry : *list) {
        std::string name;
        int32_t version = 0;
        if (entry.is_object()) {
            auto n = entry.find(KEY_DICTIONARY_NAME);
            if (n != entry.end() && n->is_string()) name = n->get<std::string>();
            auto v = entry.find(KEY_DICTIONARY_VERSION);
            // A version written as a string or a fraction is not an integer number and stays 0,
            // which LoadFile treats as "no version suffix".
            if (v != entry.end() && v->is_number_integer()) version = v->get<int32_t>();
        }
        // An entry without a usable name is still added, with an empty name. IsPlainName refuses
        // that name later, so when the entry is chosen the whole update stops.
        file.AllDictionaries.emplace_back(std::move(name), version);
    }
    return file;
}

// The callbacks are taken by value so that the coroutine keeps its own copies across suspensions.
// The Loader itself is reached through `this` and must outlive the task.
engine::Task Loader::Load(Completed onCompleted, Progress onProgress) {
    m_LoadingState = LoadingState::Loading;
    if (onProgress) onProgress(DICTIONARY_VERSIONS, 0);
    WWWResult versions;
    int attempts = ATTEMPTS;
    // There is no retry loop around this call: status 0 or 404 ends the versions download at once,
    // and the attempts are spent only on answers without a body.
    co_await LoadFile(DICTIONARY_VERSIONS, DictionaryType::Json, 0, versions, attempts);
    if (!IsError(versions.GetCode())) {
        co_await LoadDictionaries(versions.GetResult().value_or(""), onProgress);
    }
    // Reached after each early co_return of LoadDictionaries too, so a refused or failed update
    // still moves the state to Loaded and GetDictionary starts to serve the copies at hand.
    OnLoadCompleted(onCompleted);
}

void Loader::OnLoadCompleted(const Completed& onCompleted) {
    m_LoadingState = LoadingState::Loaded;
    if (onCompleted) onCompleted();
}

std::optional<VersionFile> Loader::LoadLocalVersions(bool& invalid) const {
    auto text = FileHelper::LoadFromFile(VERSIONS_FILE_NAME);
    if (!text) text = FileHelper::LoadFromResourcesFile(VERSIONS_FILE_NAME);
    return ParseVersions(text, &invalid);
}

engine::Task Loader::LoadDictionaries(std::string versionsText, Progress onProgress) {
    bool invalid = false;
    auto remote = ParseVersions(versionsText, &invalid);
    if (invalid) {
        engine::Log::Error("The versions file of the content server is not valid JSON");
        co_return;
    }
    if (!remote) co_return;

    // These pointers refer to entries of `remote`, which lives in the coroutine frame through all
    // the downloads; its vector must not be changed while they are in use.
    std::vector<const QVDictionaryInfo*> chosen;
    // A run that writes to the resources takes the full list without comparing versions.
    if (SAVE_TO_RESOURCES) {
        for (const auto& d : remote->AllDictionaries) chosen.push_back(&d);
    } else {
        bool localInvalid = false;
        auto local = LoadLocalVersions(localInvalid);
        if (localInvalid) {
            // Read as absent: every dictionary is fetched again, and the
            // versions file written at the end heals the damage.
            engine::Log::Warning("The local versions file " + VERSIONS_FILE_NAME +
                                 " is not valid JSON; every dictionary is fetched again");
            local.reset();
        }
        for (const auto& d : remote->AllDictionaries) {
            const QVDictionaryInfo* held = nullptr;
            if (local) {
                for (const auto& l : local->AllDictionaries) {
                    if (l.Name == d.Name) {
                        held = &l;
                        break;
                    }
                }
            }
            // Any difference counts, not just a higher number: held 5 against remote 4 is fetched
            // again, which lets the server go back to an earlier version.
            if (!held || held->Version != d.Version) chosen.push_back(&d);
        }
    }

    // Names come from the network and become file names: anything but a
    // plain name fails the whole update before a byte is fetched.
    for (const QVDictionaryInfo* d : chosen) {
        if (!IsPlainName(d->Name)) {
            engine::Log::Error("Refused dictionary name \"" + d->Name + "\": not a plain file name");
            co_return;
        }
    }

    // Bodies are held in memory until every chosen dictionary has arrived. Each co_return in the
    // loop below drops them before anything is written.
    std::vector<std::pair<std::string, std::string>> kept;
    const size_t n = chosen.size();
    for (size_t i = 0; i < n; ++i) {
        const QVDictionaryInfo& info = *chosen[i];
        // The fraction counts the dictionary about to start: with four chosen it reports 0.25,
        // 0.5, 0.75 and 1, the last one before the final download begins.
        if (onProgress) onProgress(info.Name, static_cast<float>(i + 1) / static_cast<float>(n));
        // One budget per dictionary, shared by reference with LoadFile. An empty answer followed
        // by a 404 takes it from 3 to 2 there and then to 1 here, so a second 404 ends the run.
        int attempts = ATTEMPTS;
        while (true) {
            // A fresh result for each pass, so a download that times out leaves status 0 instead
            // of the status of the pass before.
            WWWResult result;
            co_await LoadFile(info.Name, DictionaryType::Json, info.Version, result, attempts);
            if (IsError(result.GetCode())) {
                if (--attempts <= 0) {
                    engine::Log::Error("No dictionary: " + info.Name + "_v" + std::to_string(info.Version) +
                                       ". Please check your internet connection.");
                    co_return;
                }
                engine::Log::Info("Failed to load dictionary: " + info.Name + ". Retrying... (" +
                                  std::to_string(attempts) + ")");
                continue;
            }
            // LoadFile has already repeated empty answers as far as the attempts allowed, so an
            // empty body here is final and ends the update.
            if (!result.GetResult() || result.GetResult()->empty()) {
                engine::Log::Error("Error when loading dictionary " + info.Name +
                                   " v = " + std::to_string(info.Version));
                co_return;
            }
            kept.emplace_back(GetDictionaryName(info.Name), *result.GetResult());
            break;
        }
    }
    // Added last because SaveAll commits in this order. It is written even when no dictionary was
    // chosen.
    kept.emplace_back(VERSIONS_FILE_NAME, versionsText);
    SaveAll(kept);
}

// Two phases: every file is staged first, and the commit starts only when all of them succeeded.
// When one fails, the files staged before it are dropped.
bool Loader::SaveAll(const std::vector<std::pair<std::string, std::string>>& files) {
    size_t staged = 0;
    for (; staged < files.size(); ++staged) {
        if (!FileHelper::Stage(files[staged].first, files[staged].second, SAVE_TO_RESOURCES)) break;
    }
    if (staged < files.size()) {
        engine::Log::Error("Could not write the dictionaries of " + GAME_ID + "; the old copies stay");
        for (size_t i = 0; i < staged; ++i) FileHelper::DropStaged(files[i].first, SAVE_TO_RESOURCES);
        return false;
    }
    // In order, the versions file last: a failure part way leaves the old
    // versions file, so the next run fetches the same dictionaries again.
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const auto& file : files) names.push_back(file.first);
    return FileHelper::CommitAllStaged(names, SAVE_TO_RESOURCES);
}

// `result` and `attempts` belong to the awaiting coroutine, which stays suspended until this one
// ends. With version 7 the name "items" becomes "items_v7.json"; with version 0 it is
// "items.json".
engine::Task Loader::LoadFile(std::string name, DictionaryType type, int32_t version, WWWResult& result,
                              int& attempts) {
    std::string url = DOWNLOAD_URL + TextForms::PercentEncode(name);
    if (version != 0) url += "_v" + std::to_string(version);
    url += GetExtension(type);
    while (true) {
        co_await TryLoadFile(url, result);
        const auto& body = result.GetResult();
        if (body && !body->empty()) co_return;
        if (IsError(result.GetCode())) co_return;
        // An answer without a body: asked again after a pause, each repeat
        // using up one of the file's attempts, so a server that keeps doing
        // this cannot hold the run forever.
        if (attempts <= 1) co_return;
        --attempts;
        co_await engine::Wait(WAITING_TIME);
    }
}

engine::Task Loader::TryLoadFile(std::string url, WWWResult& result) {
    struct Pending {
        bool done = false;
        engine::HttpResponse response;
    };
    // Shared with the callback, which may outlive this coroutine's frame; a reference to a local
    // would dangle then.
    auto pending = std::make_shared<Pending>();
    engine::HttpRequest request;
    request.method = "GET";
    request.url = url;
    const int id = engine::HttpClient::Send(std::move(request), [pending](const engine::HttpResponse& r) {
        pending->done = true;
        pending->response = r;
    });
    int ticks = DOWNLOAD_TICKS;
    while (!pending->done) {
        // 25 ticks give 24 waits of 0.2 seconds, so an unanswered request is cancelled after about
        // 4.8 seconds. `result` is left untouched, and a new one still has status 0, which IsError
        // counts as a failure.
        if (--ticks <= 0) {
            engine::HttpClient::Cancel(id);
            co_return;
        }
        co_await engine::Wait(WAITING_TIME);
    }
    const auto& r = pending->response;
    if (r.error.empty()) {
        // Without an error text the answer is recorded as 200, whatever r.status holds; the real
        // status is passed on only in the error branch.
        result.SetResult(r.body, 200);
    } else {
        engine::Log::Error("req.error: " + r.error);
        result.SetResult(r.body, r.status);
    }
}

std::optional<std::string> Loader::GetDictionary(std::string_view name) const {
    if (m_LoadingState != LoadingState::Loaded) return std::nullopt;
    const std::string file = GetDictionaryName(name);
    auto local = FileHelper::LoadFromFile(file);
    // An empty local copy counts as absent and falls through to the built-in one.
    if (local && !local->empty()) return local;
    return FileHelper::LoadFromResourcesFile(file);
}

// One request without retries; it neither reads nor changes the loading state, so it can run
// before or after Load.
engine::Task Loader::GetClasses(std::function<void(std::optional<std::string>)> onCompleted) {
    const std::string url = WithSlash(GeneralConstants::GENERATOR_URL()) +
                            "v1/adminka/generate?game_id=" + GAME_ID + "&public_key=" + PUBLIC_KEY + "&version=1";
    WWWResult result;
    co_await TryLoadFile(url, result);
    if (onCompleted) onCompleted(result.GetCode() == 200 ? result.GetResult() : std::nullopt);
}

}  // namespace quorvel
