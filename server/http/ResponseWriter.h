// The bytes of an answer: status line, the handler's headers, the framing
// headers this service always sends, and the body (none for HEAD).
#pragma once

#include <httplib.h>

#include <string>

namespace devserver::http {

// The answer to a request of `method`; `keepAlive` says which Connection
// header it carries, `idleSeconds` the Keep-Alive time it announces.
std::string WriteResponse(const httplib::Response& res, const std::string& method, bool keepAlive,
                          int idleSeconds);

// A short plain-text answer the core gives itself (refusals, a full queue),
// with a Retry-After header when `retryAfterSeconds` is above 0.
std::string CannedResponse(int status, const std::string& text, bool keepAlive, int idleSeconds,
                           int retryAfterSeconds = 0);

// The reason phrase of `status` ("Unknown" for one this service never sends).
const char* ReasonOf(int status);

}  // namespace devserver::http
