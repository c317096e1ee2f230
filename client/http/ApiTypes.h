// The shapes that a backend request is made of: its ordered headers, its
// JSON body and the completion that receives an ApiError or the response text.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quorvel/client/core/JsonUtility.h"
#include "quorvel/client/http/ApiError.h"

namespace quorvel {

/// Request headers in insertion order; assigning a present key replaces it.
using ApiHeaders = nlohmann::ordered_map<std::string, std::string>;
/// A JSON object body; null means the request goes out as GET.
using ApiBody = std::shared_ptr<OrderedJson>;
/// Called once per request: an error and no text, or no error and the text.
using ApiCallback = std::function<void(const std::optional<ApiError>& error,
                                       const std::optional<std::string>& text)>;

}  // namespace quorvel
