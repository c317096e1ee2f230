// The client's game-data service: throttled, versioned cloud saves through
// the backend; smart objects kept in the preferences store and written back
// a few seconds after they change; dictionary texts and the model registry.
// All state is process-wide; start-up creates one storage per service object.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorvel/client/core/QuorvelCommand.h"
#include "quorvel/client/core/ResponseData.h"
#include "quorvel/client/data/BaseModel.h"
#include "quorvel/client/data/Loader.h"
#include "quorvel/client/data/SimpleTypeName.h"
#include "quorvel/client/data/StorageRecords.h"
#include "quorvel/client/http/ApiRecords.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"

namespace quorvel {

/// Cloud saves, smart objects and dictionaries.
///
/// Cloud saves go through the backend and need its login first:
/// QuorvelApi::Instance()->Auth(...) once the client is ready (the page's
/// login is another one). Without it a save or load answers at once with
/// code 1000 `NoAccessToken`, and that attempt still uses up the slot's
/// 20-second window. Each collection/key slot takes one save and one load
/// per 20 seconds; more answer at once with code 1001
/// `StorageRequestsMadeTooOften` and send nothing. Backend answers come on
/// the main thread inside engine::Loop::Frame, once per call; refusals
/// decided on the device come at once, inside the call.
class Storage {
public:
    using ReadyCallback = std::function<void(const InitializedResponseData&)>;

    /// Seconds after a write (or the load) before a changed smart object is written again.
    static constexpr int SMART_OBJECT_DELAY = 5;
    /// Period of the write-back pass, in seconds.
    static constexpr int WRITE_BACK_PERIOD = 1;
    static constexpr const char* THROTTLE_MESSAGE =
        "You were trying to save/load from the same collection/key too often. Please do that maximum once "
        "per 20 seconds.";

    /// Starts the process-wide storage: the dictionary loader runs as a task
    /// of `parent` and this returns at once; when the loader has finished,
    /// the storage is initialised and `readyCallback` (optional) runs. A
    /// second start replaces the loader of the first.
    static void Start(engine::GameObject& parent, std::string gameId, std::string publicKey, bool oldAdmin,
                      ReadyCallback readyCallback);

    /// Told the outcome of a save that was sent again after a restart (no
    /// caller waits for it any more): collection, key and the reply.
    using RestoredSaveHandler =
        std::function<void(const std::string&, const std::string&, const SaveResponseData&)>;
    /// Sets who hears the outcome of saves sent again after a restart.
    static void SetRestoredSaveHandler(RestoredSaveHandler handler);

    /// Whether the dictionary loader has finished and the storage is ready
    /// (Config::OnReadyCallback has run or is about to).
    static bool Initialized();

    /// Saves `value` (any JSON) under collection/key at the backend. A JSON
    /// string is stored as its text, anything else as its compact JSON text;
    /// Load gives that text back. The save carries the slot's last known
    /// version (from a save or a load in this process), and the backend
    /// refuses a save over a newer version (a failed reply: Load the slot to
    /// learn its version); `ignoreVersion` overwrites
    /// whatever is stored. At most once per 20 seconds per slot (1001 at
    /// once otherwise); 1000 without the backend login.
    static void Save(const std::string& collection, const std::string& key, const OrderedJson& value,
                     std::function<void(const ResponseData&)> callback = {}, bool ignoreVersion = false);
    /// Loads every key of a collection: `data` holds one LoadData (version,
    /// value text) per key. Throttled apart from the one-key loads.
    static void Load(const std::string& collection, std::function<void(const LoadResponseData&)> callback = {});
    /// Loads one key: `data` holds its LoadData, whose `Value()` is the text
    /// the save stored (parse it with nlohmann::json::parse for an object),
    /// or nothing when the key was never saved. At most once per 20 seconds
    /// per slot, apart from the saves; 1000 without the backend login.
    static void Load(const std::string& collection, const std::string& key,
                     std::function<void(const LoadResponseData&)> callback = {});

    /// Reads the object stored under T's simple name (+ "_" + key), or the
    /// first-run document, and tracks it for write-back. A stored text that
    /// cannot be read as T reaches the callback as a failure.
    template <typename T>
    static void LoadSmartObject(const std::string& key,
                                std::function<void(const SmartObjectResponseData<T>&)> callback = {});

    /// The dictionary text as the loader gives it; nothing before it has finished.
    static std::optional<std::string> GetRawDictionary(std::string_view key);

    /// The registered model with that identity when it is a T; else null.
    template <typename T>
    static std::shared_ptr<T> GetModelByQuorvelId(const std::optional<std::string>& id);

    /// The JSON text of the built-in first-run document.
    static const std::string& FirstRunDocument();

protected:
    /// Reads the dictionary named after T and registers its models; nothing
    /// when the dictionary is absent, empty or not readable as T models.
    template <typename T>
    static std::optional<ParseWrapper<T>> ParseDictionary();

private:
    struct State {
        std::unique_ptr<Loader> _loader;
        std::optional<std::map<std::string, std::shared_ptr<BaseModel>>> _allModels;
        std::map<std::string, std::map<std::string, SaveLoadData>> CachedSaveLoadData;
        bool _initialized = false;
        std::vector<SmartObjectInfo> _activeSmartObjects;
        bool oldAdmin = false;
        std::vector<std::unique_ptr<Loader>> retiredLoaders;
        RestoredSaveHandler restoredSaveHandler;
    };
    static State& S();

    static engine::Task LoadDictionaries(Loader& loader, bool oldAdmin, ReadyCallback readyCallback);
    static SaveLoadData& GetOrCreateDataObjectFromCache(const std::string& collection, const std::string& key);
    static bool CanSaveDataAndUpdateSaveTime(const std::string& collection, const std::string& key);
    static bool CanLoadDataAndUpdateLoadTime(const std::string& collection, const std::string& key);
    static void Track(std::shared_ptr<BaseData> object, std::string collectionName, std::function<std::string()> toText);
    static void WriteBackPass();
    static void RestoredSaveReply(const std::string& collection, const std::string& key,
                                  const SaveResponseData& reply);
    static std::optional<std::string> StoredText(const std::string& prefsKey);
    static void AddModel(std::shared_ptr<BaseModel> model, const std::string& typeName);

    template <typename T>
    static std::string ToJsonText(const T& object) {
        if constexpr (requires(nlohmann::ordered_json& j, const T& o) { to_json(j, o); }) {
            return nlohmann::ordered_json(object).dump();
        } else {
            return nlohmann::json(object).dump();
        }
    }
};

template <typename T>
void Storage::LoadSmartObject(const std::string& key, std::function<void(const SmartObjectResponseData<T>&)> callback) {
    const auto typeName = StoredTypeName<T>();
    if (!typeName) {
        // Another type stores under this name: sharing it would mix their data.
        if (callback)
            callback(QuorvelCommand::GetErrorResponse<SmartObjectResponseData<T>>(
                Errors::Unknown, "Another type stores under the name " + SimpleTypeName<T>()));
        return;
    }
    const std::string prefsKey = *typeName + (key.empty() ? "" : "_" + key);
    auto stored = StoredText(prefsKey);
    const std::string text = stored ? "{\"data\":" + *stored + ",\"success\":true}" : FirstRunDocument();

    SmartObjectResponseData<T> response;
    try {
        const Json j = Json::parse(text);
        response.FromJson(j);
        if (auto it = j.find("data"); it != j.end() && !it->is_null()) {
            auto object = std::make_shared<T>();
            it->get_to(*object);
            response.data = std::move(object);
        }
    } catch (const std::exception& e) {
        engine::Log::Error("Stored data of " + prefsKey + " cannot be read: " + e.what());
        if (callback) callback(QuorvelCommand::GetErrorResponse<SmartObjectResponseData<T>>(Errors::Unknown, e.what()));
        return;
    }
    if (response.data) {
        std::shared_ptr<T> object = response.data;
        Track(object, prefsKey, [object] { return ToJsonText(*object); });
    }
    if (callback) callback(response);
}

template <typename T>
std::shared_ptr<T> Storage::GetModelByQuorvelId(const std::optional<std::string>& id) {
    const auto& models = S()._allModels;
    if (!id || !models) return nullptr;
    auto it = models->find(*id);
    if (it == models->end()) return nullptr;
    return std::dynamic_pointer_cast<T>(it->second);
}

template <typename T>
std::optional<ParseWrapper<T>> Storage::ParseDictionary() {
    const auto claimed = StoredTypeName<T>();
    if (!claimed) return std::nullopt;
    const std::string& typeName = *claimed;
    auto text = GetRawDictionary(typeName);
    if (!text || text->empty()) return std::nullopt;
    ParseWrapper<T> wrapper;
    try {
        const Json j = Json::parse(*text);
        if (auto list = j.find("list"); list != j.end() && list->is_array()) {
            for (const auto& item : *list) {
                auto model = std::make_shared<T>();
                item.get_to(*model);
                wrapper.List.push_back(std::move(model));
            }
        }
    } catch (const std::exception& e) {
        engine::Log::Error("Dictionary " + typeName + " cannot be read: " + e.what());
        return std::nullopt;
    }
    for (const auto& model : wrapper.List) AddModel(model, typeName);
    return wrapper;
}

}  // namespace quorvel
