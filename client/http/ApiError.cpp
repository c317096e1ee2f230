// The process-wide texts and the code table of ApiError.
#include "quorvel/client/http/ApiError.h"

#include <map>

namespace quorvel {

// Holds the shared error texts and gives an ApiError built from a bare code its message by table
// lookup: 403 becomes "Forbidden", while a code without an entry, such as 404, leaves the message
// empty.
const std::string ApiError::ErrorApiForbidden = "Forbidden";
const std::string ApiError::ErrorPayloadTooLarge = "PayloadTooLarge";
const std::string ApiError::ErrorStorageRejectedVersion = "StorageRejectedVersion";

namespace {
const std::map<int32_t, std::string>& Messages() {
    static const std::map<int32_t, std::string> messages{
        {ApiError::ApiForbiddenCode, ApiError::ErrorApiForbidden}};
    return messages;
}
}  // namespace

ApiError::ApiError(int32_t code) : code(code) {
    auto it = Messages().find(code);
    if (it != Messages().end())
        message = it->second;
}

}  // namespace quorvel
