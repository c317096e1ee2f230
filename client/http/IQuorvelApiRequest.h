// The fluent interface through which backend requests are assembled and sent.
#pragma once

#include <string_view>

namespace quorvel {

class IQuorvelApiRequest {
public:
    virtual ~IQuorvelApiRequest() = default;
    /// "Authorization" = "Bearer " + token ("Bearer " for an empty token).
    virtual IQuorvelApiRequest& SetToken(std::string_view token) = 0;
    virtual IQuorvelApiRequest& SetHeader(std::string_view key, std::string_view value) = 0;
    /// Queues the request, kept for the saved form unless marked otherwise.
    virtual void Post() = 0;
    /// Queues the request, never kept for the saved form.
    virtual void Get() = 0;
    /// Not saved, and in front of the queue.
    virtual IQuorvelApiRequest& MarkAsAuth() = 0;
    virtual IQuorvelApiRequest& MarkAsUnsaveable() = 0;
    virtual IQuorvelApiRequest& MarkImportant() = 0;
};

}  // namespace quorvel
