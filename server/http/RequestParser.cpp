// Request line, header fields, query parameters and chunked bodies.
#include "server/http/RequestParser.h"
#include "server/http/HttpText.h"

#include <cctype>
#include <charconv>
#include <string>

namespace devserver::http {
namespace {

// Turns one framed request into an httplib::Request, giving up with an empty result at the first
// thing it cannot accept. ParseRequest cuts the head from the body, splits the request line, hands
// the query to ParseQuery, collects the headers and last takes the body, joined by Dechunk if it
// was chunked. Size limits and the request's end are left to the framer.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Splits first and decodes after, so %26 and %3D end up inside a key or value instead of dividing
// it. "a=1&b&&c=x=y" gives a = "1", b = "" and c = "x=y"; a repeated key is kept each time.
void ParseQuery(std::string_view query, httplib::Params& params) {
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        const size_t eq = pair.find('=');
        const std::string_view key = pair.substr(0, eq);
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        params.emplace(DecodePercent(key, true), DecodePercent(value, true));
    }
}

// The chunks of `body` joined; nothing when a chunk is broken (the framer
// already refused those, so this only guards against a mismatch).
std::optional<std::string> Dechunk(std::string_view body) {
    std::string out;
    for (;;) {
        const size_t lineEnd = body.find("\r\n");
        if (lineEnd == std::string_view::npos)
            return std::nullopt;
        const std::optional<size_t> declared = ChunkSize(body.substr(0, lineEnd));
        if (!declared)
            return std::nullopt;
        const size_t size = *declared;
        body.remove_prefix(lineEnd + 2);
        if (size == 0)
            return out;  // trailers are not kept
        // The length is tested first because substr throws when its start lies past the end.
        if (body.size() < size + 2 || body.substr(size, 2) != "\r\n")
            return std::nullopt;
        out.append(body.substr(0, size));
        body.remove_prefix(size + 2);
    }
}

}  // namespace

std::string DecodePercent(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Needs two characters after the '%': "%41" becomes 4 * 16 + 1 = 65, 'A', while "%4" at
        // the end stays as it is. Both digits are then skipped, so "%2541" yields "%41" and is not
        // decoded twice.
        if (c == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

std::optional<httplib::Request> ParseRequest(std::string_view bytes) {
    const size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string_view::npos)
        return std::nullopt;
    // The last header keeps its CRLF, so each search for a line end below finds one.
    std::string_view head = bytes.substr(0, headEnd + 2);
    const std::string_view body = bytes.substr(headEnd + 4);

    const size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    head.remove_prefix(lineEnd + 2);
    const size_t sp1 = line.find(' ');
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || sp1 == 0 ||
        sp2 == sp1 + 1)
        return std::nullopt;
    httplib::Request req;
    req.method = std::string(line.substr(0, sp1));
    req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    req.version = std::string(line.substr(sp2 + 1));
    if (req.version != "HTTP/1.1" && req.version != "HTTP/1.0")
        return std::nullopt;
    const size_t question = req.target.find('?');
    // Cut at '?' before decoding, so an encoded %3F stays part of the path. A '+' in a path is a
    // plain plus.
    req.path = DecodePercent(std::string_view(req.target).substr(0, question), false);
    if (question != std::string::npos)
        ParseQuery(std::string_view(req.target).substr(question + 1), req.params);

    bool chunked = false;
    while (!head.empty()) {
        const size_t end = head.find("\r\n");
        const std::string_view field = head.substr(0, end);
        head.remove_prefix(end + 2);
        const size_t colon = field.find(':');
        // A line without a name, or one folded onto the last, is not a field
        // this service accepts.
        if (colon == std::string_view::npos || colon == 0 || field.front() == ' ' ||
            field.front() == '\t')
            return std::nullopt;
        const std::string_view name = field.substr(0, colon);
        // The framer compares whole names and passes over "Content-Length :", so accepting it here
        // would let the two disagree about the body.
        if (name.find_first_of(" \t") != std::string_view::npos)
            return std::nullopt;
        const std::string_view value = Trim(field.substr(colon + 1));
        if (IEquals(name, "transfer-encoding"))
            chunked = true;
        req.headers.emplace(std::string(name), std::string(value));
    }
    if (chunked) {
        auto joined = Dechunk(body);
        if (!joined)
            return std::nullopt;
        req.body = std::move(*joined);
    } else {
        // Takes everything after the head, so the caller must cut the bytes at the framed length,
        // or the next request would end up in this body.
        req.body = std::string(body);
    }
    return req;
}

}  // namespace devserver::http
