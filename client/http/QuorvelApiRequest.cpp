// Assembling a backend request and handing it to the queue.
#include "quorvel/client/http/QuorvelApiRequest.h"

#include "quorvel/client/core/Constants.h"
#include "quorvel/client/http/QuorvelApiRequestsManager.h"

namespace quorvel {

// Collects a request through chained setters and, on Post or Get, packs it into a RequestData for
// the process-wide queue. Post and Get differ only in whether the request may be saved; the queue
// picks the HTTP method by whether there is a body.
QuorvelApiRequest::QuorvelApiRequest(const std::string& path, ApiBody body, ApiCallback callback)
    : url(GeneralConstants::API_URL() + path),
      body(std::move(body)),
      headers(std::make_shared<ApiHeaders>()),
      callback(std::move(callback)) {
    (*headers)["Content-Type"] = "application/json";
}

QuorvelApiRequest& QuorvelApiRequest::SetToken(std::string_view token) {
    return SetHeader("Authorization", "Bearer " + std::string(token));
}

QuorvelApiRequest& QuorvelApiRequest::SetHeader(std::string_view key, std::string_view value) {
    (*headers)[std::string(key)] = std::string(value);
    return *this;
}

QuorvelApiRequest& QuorvelApiRequest::MarkImportant() {
    important = true;
    return *this;
}

QuorvelApiRequest& QuorvelApiRequest::MarkAsUnsaveable() {
    savePost = false;
    return *this;
}

// The marks count only if set before Post, which hands them to the queue.
QuorvelApiRequest& QuorvelApiRequest::MarkAsAuth() {
    savePost = false;
    return MarkImportant();
}

void QuorvelApiRequest::Get() {
    PrepareAndSendRequest(false);
}

void QuorvelApiRequest::Post() {
    PrepareAndSendRequest(savePost);
}

void QuorvelApiRequest::PrepareAndSendRequest(bool save) {
    auto data = std::make_shared<QuorvelApiRequestsManager::RequestData>();
    data->Url = url;
    // Shared, not copied: this object and the queued record hold the same headers, so a token
    // update reaches them until sending.
    data->Headers = headers;
    data->Body = body;
    data->NeedToSave = save;
    data->DoneCallback = callback;
    QuorvelApiRequestsManager::EnqueueRequest(std::move(data), important);
}

}  // namespace quorvel
