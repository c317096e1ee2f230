// The REST client as games and the cloud storage see it: the logins and the
// saved values of the backend.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "quorvel/client/core/Platform.h"
#include "quorvel/client/core/ResponseData.h"
#include "quorvel/client/http/ApiRecords.h"

namespace quorvel {

class IQuorvelApi {
public:
    virtual ~IQuorvelApi() = default;
    /// Login with name and password; the completion receives an AuthResponseData.
    virtual void Auth(const std::string& name, const std::string& password,
                      ResponseCallback completion) = 0;
    /// Login through the game portal with the portal's platform and OAuth pair.
    virtual void AuthZentrova(const std::string& userId, Platform platform,
                              const std::string& oauthToken, const std::string& oauthTokenSecret,
                              ResponseCallback completion) = 0;
    /// Stores `value` under collection and key; `version` is the one last learned (or -1).
    virtual void Save(const std::string& collection, const std::string& key,
                      const OrderedJson& value, int64_t version,
                      std::function<void(const SaveResponseData&)> completion) = 0;
    /// Reads the values of a collection, or of one key when `key` is not empty.
    virtual void Load(const std::string& collection, const std::string& key,
                      std::function<void(const LoadResponseData&)> completion) = 0;
};

}  // namespace quorvel
