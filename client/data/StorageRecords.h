// The records of the cloud storage: per-slot throttle times and versions,
// tracked smart objects, the envelope of a model dictionary and the reply
// of a smart-object load.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/client/core/ResponseData.h"
#include "quorvel/client/data/BaseData.h"

namespace quorvel {

/// One collection/key slot: when it was last admitted each way, and the
/// last version learned for it (-1: none known).
struct SaveLoadData {
    std::optional<std::chrono::system_clock::time_point> LastLoad;
    std::optional<std::chrono::system_clock::time_point> LastSave;
    int32_t Version = -1;
};

enum class SmartObjectStatus : int32_t { Synched = 0, Dirty = 1, Synching = 2 };

struct SmartObjectInfo {
    std::chrono::system_clock::time_point LastUpdateTime;
    SmartObjectStatus Status = SmartObjectStatus::Synched;
    std::shared_ptr<BaseData> SmartObject;
    /// The preferences key the object is stored under.
    std::string CollectionName;
    /// The object's JSON text (it knows its own type).
    std::function<std::string()> ToText;
};

/// A model dictionary: {"list": [ {...}, ... ]}.
template <typename T>
struct ParseWrapper {
    std::vector<std::shared_ptr<T>> List;
};

/// The reply of a smart-object load: "success", "error" and "data".
template <typename T>
struct SmartObjectResponseData : ResponseData {
    static constexpr const char* TYPE_NAME = "SmartObjectResponseData";
    std::shared_ptr<T> data;
    const std::shared_ptr<T>& Data() const { return data; }
    const char* TypeName() const override { return TYPE_NAME; }
    std::unique_ptr<ResponseData> Clone() const override { return std::make_unique<SmartObjectResponseData>(*this); }
};

}  // namespace quorvel
