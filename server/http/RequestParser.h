// Turns the bytes of one whole request (as the request framer found them)
// into the request record the route handlers read: method, target, decoded
// path and query, headers and the body, de-chunked. A pure function, so that
// it can be tested and fuzzed without a socket.
#pragma once

#include <httplib.h>

#include <optional>
#include <string_view>

namespace devserver::http {

// The request in `bytes`, which must be one framed, complete request; nothing
// when its head or body cannot be read (the caller answers 400).
std::optional<httplib::Request> ParseRequest(std::string_view bytes);

// `text` with %XX sequences decoded, and '+' as a space when `plusIsSpace`;
// a '%' not followed by two hex digits stays as it is.
std::string DecodePercent(std::string_view text, bool plusIsSpace);

}  // namespace devserver::http
