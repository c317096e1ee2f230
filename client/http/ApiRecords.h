// The reply records of the REST client: logins, saves and loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/client/core/ResponseData.h"
#include "quorvel/client/core/ResponseRecords.h"

namespace quorvel {

// Turns reply JSON into typed records: the login record reads its two tokens itself, on top of the
// base class, while the save and load replies only name a payload type and leave the rest to
// DataResponse. The load payload is a list, the save payload a single record.
struct AuthResponseData : ResponseData {
    static constexpr const char* TYPE_NAME = "AuthResponseData";
    std::string accessToken;
    std::string refreshToken;
    const char* TypeName() const override { return TYPE_NAME; }
    void FromJson(const Json& j) override {
        ResponseData::FromJson(j);
        JsonUtility::Read(j, "accessToken", accessToken);
        JsonUtility::Read(j, "refreshToken", refreshToken);
    }
    // Copies the complete derived object, so a holder of a ResponseData pointer keeps the tokens
    // in the duplicate.
    std::unique_ptr<ResponseData> Clone() const override {
        return std::make_unique<AuthResponseData>(*this);
    }
};

struct SaveData {
    int32_t version = 0;
    int32_t Version() const { return version; }
    void FromJson(const Json& j) { JsonUtility::Read(j, "version", version); }
};

struct SaveResponseData : DataResponse<SaveResponseData, SaveData> {
    static constexpr const char* TYPE_NAME = "SaveResponseData";
};

struct LoadData {
    int32_t version = 0;
    std::string value;
    int32_t Version() const { return version; }
    const std::string& Value() const { return value; }
    void FromJson(const Json& j) {
        JsonUtility::Read(j, "version", version);
        JsonUtility::Read(j, "value", value);
    }
};

struct LoadResponseData : DataResponse<LoadResponseData, std::vector<LoadData>> {
    static constexpr const char* TYPE_NAME = "LoadResponseData";
};

}  // namespace quorvel
