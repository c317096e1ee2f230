// One backend request: the full URL, an optional JSON body, headers, the
// completion and whether it is saved and important. Sending hands it to the
// process-wide request queue.
#pragma once

#include <string>

#include "quorvel/client/http/ApiTypes.h"
#include "quorvel/client/http/IQuorvelApiRequest.h"

namespace quorvel {

class QuorvelApiRequest : public IQuorvelApiRequest {
public:
    /// `path` starts with "/" and follows the backend base URL.
    QuorvelApiRequest(const std::string& path, ApiBody body, ApiCallback callback);

    QuorvelApiRequest& SetToken(std::string_view token) override;
    QuorvelApiRequest& SetHeader(std::string_view key, std::string_view value) override;
    void Post() override;
    void Get() override;
    QuorvelApiRequest& MarkAsAuth() override;
    QuorvelApiRequest& MarkAsUnsaveable() override;
    QuorvelApiRequest& MarkImportant() override;

    const std::string& Url() const { return url; }
    const ApiBody& Body() const { return body; }
    const ApiHeaders& Headers() const { return *headers; }
    bool SavePost() const { return savePost; }
    bool Important() const { return important; }

private:
    void PrepareAndSendRequest(bool save);

    std::string url;
    ApiBody body;
    std::shared_ptr<ApiHeaders> headers;
    ApiCallback callback;
    bool savePost = true;
    bool important = false;
};

}  // namespace quorvel
