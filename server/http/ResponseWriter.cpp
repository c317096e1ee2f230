// Status lines and answer framing.
#include "server/http/ResponseWriter.h"
#include "server/http/HttpText.h"

#include <cctype>
#include <string_view>

namespace devserver::http {

// Builds the bytes of an answer from an httplib::Response. WriteResponse writes the status line
// with ReasonOf, copies the handler's headers apart from those it decides itself, and adds the
// length and connection headers and then the body. CannedResponse fills a small response and sends
// it down the same path, so both kinds are framed alike.
const char* ReasonOf(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 415: return "Unsupported Media Type";
        case 422: return "Unprocessable Entity";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 507: return "Insufficient Storage";
        // A status not listed still makes a readable line, such as "HTTP/1.1 418 Unknown".
        default: return "Unknown";
    }
}

namespace {

// No status below 100 or above 999 fits a status line.
int SendableStatus(int status) {
    return status < 100 || status > 999 ? 500 : status;
}

bool BodyAllowed(int status) {
    return status >= 200 && status != 204 && status != 304;
}

}  // namespace

std::string WriteResponse(const httplib::Response& res, const std::string& method, bool keepAlive,
                          int idleSeconds) {
    // Stands in for res.status from here on, so the number, its reason and the body rule agree: 0
    // or 1000 goes out as 500 "Internal Server Error".
    const int status = SendableStatus(res.status);
    std::string out;
    out.reserve(160 + res.body.size());
    out += "HTTP/1.1 ";
    out += std::to_string(status);
    out += ' ';
    out += ReasonOf(status);
    out += "\r\n";
    bool hasType = false;
    for (const auto& [name, value] : res.headers) {
        // The framing is this writer's, whatever a handler set.
        if (IEquals(name, "content-length") || IEquals(name, "connection") ||
            IEquals(name, "keep-alive"))
            continue;
        hasType = hasType || IEquals(name, "content-type");
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    const bool withBody = BodyAllowed(status);
    // Only a default: a type set by the handler, in any letter case, wins, and an empty body gets
    // none.
    if (withBody && !hasType && !res.body.empty())
        out += "Content-Type: text/plain\r\n";
    if (withBody || status == 204) {
        out += "Content-Length: ";
        out += std::to_string(withBody ? res.body.size() : 0);
        out += "\r\n";
    }
    // Both branches also write the blank line that ends the head, so a new header has to be added
    // before this point.
    if (keepAlive) {
        out += "Connection: keep-alive\r\nKeep-Alive: timeout=";
        out += std::to_string(idleSeconds);
        out += "\r\n\r\n";
    } else {
        out += "Connection: close\r\n\r\n";
    }
    // HEAD keeps the Content-Length of the full body but sends none of it.
    if (withBody && method != "HEAD")
        out += res.body;
    return out;
}

// No request method is known here, so "GET" is passed on and the text is written for each status
// that allows a body. With 503, "Busy" and retryAfterSeconds 2, the answer carries Retry-After: 2
// and Content-Length: 4; zero or less leaves Retry-After out.
std::string CannedResponse(int status, const std::string& text, bool keepAlive, int idleSeconds,
                           int retryAfterSeconds) {
    httplib::Response res;
    res.status = status;
    res.set_header("Content-Type", "text/plain; charset=utf-8");
    if (retryAfterSeconds > 0)
        res.set_header("Retry-After", std::to_string(retryAfterSeconds));
    res.body = text;
    return WriteResponse(res, "GET", keepAlive, idleSeconds);
}

}  // namespace devserver::http
