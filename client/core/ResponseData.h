// The base of every reply record: whether the call succeeded and, when not,
// its error. Typed replies derive from it and add `data`; they are read from
// JSON through FromJson, which each of them extends.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quorvel/client/core/Error.h"
#include "quorvel/client/core/JsonUtility.h"

namespace quorvel {

struct ResponseData {
    static constexpr const char* TYPE_NAME = "ResponseData";

    bool success = false;
    std::optional<quorvel::Error> error;

    virtual ~ResponseData() = default;

    bool Success() const { return success; }
    const std::optional<quorvel::Error>& Error() const { return error; }

    /// The record's simple type name ("GetFriendsResponseData").
    virtual const char* TypeName() const { return TYPE_NAME; }
    virtual void FromJson(const Json& j) {
        JsonUtility::Read(j, "success", success);
        JsonUtility::Read(j, "error", error);
    }
    /// A copy of the record with its own type.
    virtual std::unique_ptr<ResponseData> Clone() const { return std::make_unique<ResponseData>(*this); }
};

/// Told a reply record; reply callbacks of every call of the client.
using ResponseCallback = std::function<void(const ResponseData&)>;

/// The record of "the client is ready" (made by the cloud storage).
struct InitializedResponseData : ResponseData {
    static constexpr const char* TYPE_NAME = "InitializedResponseData";
    const char* TypeName() const override { return TYPE_NAME; }
    std::unique_ptr<ResponseData> Clone() const override { return std::make_unique<InitializedResponseData>(*this); }
};

/// A reply whose data is a text. Declared for games; no command answers with it.
struct StringResponseData : ResponseData {
    static constexpr const char* TYPE_NAME = "StringResponseData";
    std::string data;
    const std::string& Data() const { return data; }
    const char* TypeName() const override { return TYPE_NAME; }
    void FromJson(const Json& j) override {
        ResponseData::FromJson(j);
        JsonUtility::Read(j, "data", data);
    }
    std::unique_ptr<ResponseData> Clone() const override { return std::make_unique<StringResponseData>(*this); }
};

}  // namespace quorvel
