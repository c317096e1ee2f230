// Start-up through the loader, the per-slot throttle and version
// bookkeeping of cloud saves, the smart-object write-back pass and the
// model registry.
#include "quorvel/client/data/Storage.h"

#include "quorvel/client/core/Constants.h"
#include "quorvel/client/core/ClientServices.h"
#include "quorvel/client/http/IQuorvelApi.h"
#include "quorvel/client/core/QuorvelTimer.h"
#include "quorvel/client/http/IQuorvelApi.h"
#include "quorvel/client/http/QuorvelApi.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/store/Prefs.h"

namespace quorvel {

namespace {

using Clock = std::chrono::system_clock;

template <typename T>
T Throttled() {
    return QuorvelCommand::GetErrorResponse<T>(Errors::StorageRequestsMadeTooOften, Storage::THROTTLE_MESSAGE);
}

template <typename T>
T NoBackend() {
    return QuorvelCommand::GetErrorResponse<T>(Errors::NotInitialized, ClientServices::ERROR_NOT_INITIALIZED);
}

// An empty slot of the given type: item id "0" with a count of 0.
OrderedJson Slot(int type) {
    return OrderedJson{{"type", type}, {"item_in_slot", {{"quorvel_id_item", "0"}, {"count", 0}}}};
}

}  // namespace

Storage::State& Storage::S() {
    static State* s = new State;  // process-wide, never released
    return *s;
}

// Safe to follow an earlier Start only because the order below keeps the old loader alive: it is
// moved to the retired list before its pointer is replaced.
void Storage::Start(engine::GameObject& parent, std::string gameId, std::string publicKey, bool oldAdmin,
                    ReadyCallback readyCallback) {
    State& s = S();
    // A save sent again after a restart takes the path of any save reply:
    // its version is learned, its failure is reported.
    QuorvelApi::SetRestoredSaveHandler(&Storage::RestoredSaveReply);
    s.oldAdmin = oldAdmin;
    // A loader that a replaced storage started may still be referenced by
    // its task until that task's host goes; it is kept, not freed.
    if (s._loader) s.retiredLoaders.push_back(std::move(s._loader));
    // The last argument is false, so this loader compares versions with the local copy and fetches
    // only what differs.
    s._loader = std::make_unique<Loader>(std::move(gameId), std::move(publicKey), oldAdmin, false);
    parent.StartTask(LoadDictionaries(*s._loader, oldAdmin, std::move(readyCallback)));
}

// Holds the loader by reference across the wait, so the loader must stay alive until the task ends
// or its host goes.
engine::Task Storage::LoadDictionaries(Loader& loader, bool oldAdmin, ReadyCallback readyCallback) {
    co_await loader.Load([] {});
    State& s = S();
    // Until this runs, AddModel drops what it is given. A repeated start replaces the registry
    // with an empty one.
    if (!oldAdmin) s._allModels.emplace();  // LoadAndPrepareModels
    s._initialized = true;
    if (readyCallback) {
        InitializedResponseData ready;
        // Success is reported even when nothing could be downloaded, since Load ends the same way
        // in both cases; readers then get the copies already present.
        ready.success = true;
        readyCallback(ready);
    }
    if (QuorvelTimer::Instance) {
        QuorvelTimer::Instance->SubscribeForTimer(WRITE_BACK_PERIOD, [] { WriteBackPass(); });
    } else {
        engine::Log::Error("No QuorvelTimer: changed smart objects are not written back");
    }
}

bool Storage::Initialized() { return S()._initialized; }

// --- cloud saves ---------------------------------------------------------------

SaveLoadData& Storage::GetOrCreateDataObjectFromCache(const std::string& collection, const std::string& key) {
    // The slot is created when first asked for. It has no save or load time yet, so the first
    // request of either kind passes the throttle.
    return S().CachedSaveLoadData[collection][key];
}

// Checks and stamps in one step, so call it once per request. A refused call leaves the time
// alone: after a save at 0, one at half the delay is refused and one at the full delay passes.
bool Storage::CanSaveDataAndUpdateSaveTime(const std::string& collection, const std::string& key) {
    SaveLoadData& slot = GetOrCreateDataObjectFromCache(collection, key);
    const auto now = engine::Time::UtcNow();
    if (slot.LastSave && now - *slot.LastSave < std::chrono::seconds(Constants::STORAGE_DELAY)) return false;
    slot.LastSave = now;
    return true;
}

// Uses a time of its own, so a load straight after a save of the same slot is not refused.
bool Storage::CanLoadDataAndUpdateLoadTime(const std::string& collection, const std::string& key) {
    SaveLoadData& slot = GetOrCreateDataObjectFromCache(collection, key);
    const auto now = engine::Time::UtcNow();
    if (slot.LastLoad && now - *slot.LastLoad < std::chrono::seconds(Constants::STORAGE_DELAY)) return false;
    slot.LastLoad = now;
    return true;
}

void Storage::Save(const std::string& collection, const std::string& key, const OrderedJson& value,
                   std::function<void(const ResponseData&)> callback, bool ignoreVersion) {
    // The throttle comes before the backend check, so a save that fails for want of a backend also
    // uses up the slot's window.
    if (!CanSaveDataAndUpdateSaveTime(collection, key)) {
        if (callback) callback(Throttled<SaveResponseData>());
        return;
    }
    // The version sent is the last one learned from a successful save, a keyed load or a restored
    // save; -1 stands in for it when the caller ignores versions.
    const int32_t version = ignoreVersion ? -1 : GetOrCreateDataObjectFromCache(collection, key).Version;
    auto api = ClientServices::Current().api;
    if (!api) {
        if (callback) callback(NoBackend<SaveResponseData>());
        return;
    }
    // The reply may come after this call has returned, so the lambda owns copies of both names and
    // looks the slot up again instead of holding a reference to it.
    api->Save(collection, key, value, version, [collection, key, callback](const SaveResponseData& reply) {
        // Stored before the callback runs, so code in the callback already sees the new version. A
        // failed save keeps the old one.
        if (reply.success) GetOrCreateDataObjectFromCache(collection, key).Version = reply.data.version;
        if (callback) callback(reply);
    });
}

void Storage::SetRestoredSaveHandler(RestoredSaveHandler handler) { S().restoredSaveHandler = std::move(handler); }

void Storage::RestoredSaveReply(const std::string& collection, const std::string& key,
                                const SaveResponseData& reply) {
    if (reply.success) {
        GetOrCreateDataObjectFromCache(collection, key).Version = reply.data.version;
    } else {
        // A failed reply may carry no error; a default one then keeps the log line well formed.
        const Error e = reply.error.value_or(Error());
        engine::Log::Error("The save of " + collection + "/" + key + " sent again after a restart failed: " +
                           std::to_string(static_cast<int32_t>(e.code)) + " " + e.message);
    }
    // Called for success and failure alike, after the version is stored. Without a handler the
    // outcome shows only in the slot or the log.
    if (S().restoredSaveHandler) S().restoredSaveHandler(collection, key, reply);
}

void Storage::Load(const std::string& collection, std::function<void(const LoadResponseData&)> callback) {
    Load(collection, "", std::move(callback));
}

void Storage::Load(const std::string& collection, const std::string& key,
                   std::function<void(const LoadResponseData&)> callback) {
    // A load without a key has its own slot (the empty key) in its collection.
    if (!CanLoadDataAndUpdateLoadTime(collection, key)) {
        if (callback) callback(Throttled<LoadResponseData>());
        return;
    }
    auto api = ClientServices::Current().api;
    if (!api) {
        if (callback) callback(NoBackend<LoadResponseData>());
        return;
    }
    api->Load(collection, key, [collection, key, callback](const LoadResponseData& reply) {
        // A whole collection holds many records with versions of their own;
        // none of them is the version of the keyless slot.
        if (reply.success && !reply.data.empty() && !key.empty()) {
            // A keyed load takes the version of the first record, and the next save of this slot
            // sends it.
            GetOrCreateDataObjectFromCache(collection, key).Version = reply.data.front().version;
        }
        if (callback) callback(reply);
    });
}

// --- smart objects -------------------------------------------------------------

std::optional<std::string> Storage::StoredText(const std::string& prefsKey) {
    auto& prefs = engine::Prefs::Instance();
    // Tells a key that was never stored from one stored with an empty text.
    if (!prefs.HasKey(prefsKey)) return std::nullopt;
    return prefs.GetString(prefsKey);
}

// The object starts as Synched and is not written now; toText is kept and called by WriteBackPass,
// so the text reflects the state at that time.
void Storage::Track(std::shared_ptr<BaseData> object, std::string collectionName,
                    std::function<std::string()> toText) {
    auto& objects = S()._activeSmartObjects;
    const size_t index = objects.size();
    objects.push_back(SmartObjectInfo{engine::Time::UtcNow(), SmartObjectStatus::Synched, object,
                                      std::move(collectionName), std::move(toText)});
    // By index: entries are never removed, while the vector may move.
    object->SubscribeForChanges([index] { S()._activeSmartObjects[index].Status = SmartObjectStatus::Dirty; });
}

// Run by the timer that LoadDictionaries subscribes. It writes each changed object under its
// CollectionName as the preferences key.
void Storage::WriteBackPass() {
    const auto now = engine::Time::UtcNow();
    for (auto& info : S()._activeSmartObjects) {
        if (info.Status != SmartObjectStatus::Dirty) continue;
        // The delay counts from tracking or the last write, not from the change, so several
        // changes within it end up in one write.
        if (now - info.LastUpdateTime < std::chrono::seconds(SMART_OBJECT_DELAY)) continue;
        info.Status = SmartObjectStatus::Synching;
        try {
            engine::Prefs::Instance().SetString(info.CollectionName, info.ToText());
        } catch (const std::exception& e) {
            // Still changed: the next pass tries again, nothing is lost.
            engine::Log::Error("Smart object " + info.CollectionName + " cannot be written: " + e.what());
            // LastUpdateTime is not moved, so the delay does not hold back the retry.
            info.Status = SmartObjectStatus::Dirty;
            continue;
        }
        info.Status = SmartObjectStatus::Synched;
        info.LastUpdateTime = now;
    }
}

// Built once on first use and then returned by reference for the rest of the process.
const std::string& Storage::FirstRunDocument() {
    static const std::string text = [] {
        OrderedJson statuses = OrderedJson::array({60, 50, 70});
        // Nine zeros after the three starting values make twelve statuses.
        for (int i = 0; i < 9; ++i) statuses.push_back(0);
        OrderedJson inventory = OrderedJson::array();
        for (int i = 0; i < 13; ++i) inventory.push_back(Slot(1));
        OrderedJson equipped = OrderedJson::array();
        // Eight slots in a fixed order; type 8 appears twice because there are two slots of that
        // type.
        for (int type : {2, 4, 8, 8, 16, 32, 64, 128}) equipped.push_back(Slot(type));
        OrderedJson resources = OrderedJson::array(
            {OrderedJson{{"type", 512}, {"item_in_slot", {{"quorvel_id_item", "134"}, {"count", 2567}}}}});
        OrderedJson data = {
            {"raft",
             {{"constructions", OrderedJson::array()},
              {"id", 0},
              {"last_construction_id", 0},
              {"position", {{"x", 0}, {"y", 0}}},
              {"rotation", 0}}},
            {"hero",
             {{"status", {{"statuses", statuses}}},
              {"resources", {{"item_slots", resources}}},
              {"inventory", {{"item_slots", inventory}}},
              {"bag", {{"item_slots", OrderedJson::array()}}},
              {"equipped_items", {{"item_slots", equipped}}}}},
            {"production",
             {{"researches", {{"available", OrderedJson::array({OrderedJson{{"quorvel_id_model", "260"}}})}}},
              {"recipes", OrderedJson::array({OrderedJson{{"quorvel_id_model", "239"}},
                                              OrderedJson{{"quorvel_id_model", "250"}},
                                              OrderedJson{{"quorvel_id_model", "252"}}})}}},
            {"version", 0},
        };
        return OrderedJson{{"data", data}, {"success", true}}.dump();
    }();
    return text;
}

// --- dictionaries and models -----------------------------------------------------

std::optional<std::string> Storage::GetRawDictionary(std::string_view key) {
    const auto& loader = S()._loader;
    if (!loader) return std::nullopt;
    // Also none while the load run is still going, because the loader answers only in the Loaded
    // state.
    return loader->GetDictionary(key);
}

void Storage::AddModel(std::shared_ptr<BaseModel> model, const std::string& typeName) {
    auto& models = S()._allModels;
    if (!models || !model) return;
    const std::string& id = model->QuorvelId();
    // The first model with an id stays; a later one is logged and dropped.
    if (models->count(id)) {
        engine::Log::Error("Model Duplicate id = " + id + " current type =" + typeName);
        return;
    }
    // Moving the shared pointer does not move the model it points to, so `id` stays valid while
    // the entry is made.
    models->emplace(id, std::move(model));
}

}  // namespace quorvel
