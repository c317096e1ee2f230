// Request framing: the request line's shape, header lengths, chunked bodies.
#include "server/http/RequestFramer.h"
#include "server/http/HttpText.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <string>

namespace devserver::http {
namespace {

using State = RequestFrame::State;

// Decides from the raw bytes alone whether a whole request has arrived and how long it is.
// FrameRequest tests the request line, even a half-received one, then looks for the blank line,
// reads the headers that govern length, and last measures the body, through ChunkedEnd when it is
// chunked. No state is kept between calls, so each call starts again from the buffer's first byte.
bool IsMethodChar(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsTargetChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u != 0x7f;
}

// Whether `line` (without its line end) is, or - when `partial` - may still
// become, "METHOD TARGET HTTP/1.x". Checked byte by byte so that a stream of
// garbage is refused as soon as its first wrong byte arrives.
bool RequestLineFits(std::string_view line, bool partial) {
    // One index walks method, target and version in turn. Running out of bytes inside a part is
    // fine for a partial line and wrong for a whole one: "GE" may still become "GET", but a
    // finished line "GET" has no target.
    size_t i = 0;
    while (i < line.size() && IsMethodChar(line[i]))
        ++i;
    if (i == line.size())
        return partial;
    if (i == 0 || line[i] != ' ')
        return false;
    const size_t targetStart = ++i;
    while (i < line.size() && IsTargetChar(line[i]))
        ++i;
    if (i == line.size())
        return partial;
    if (i == targetStart || line[i] != ' ')
        return false;
    const std::string_view version = line.substr(i + 1);
    constexpr std::string_view prefix = "HTTP/1.";
    // Eight characters make a full version. A shorter one passes only while it begins "HTTP/1.":
    // "HTT" may go on, "HTTP/2" is refused at once.
    if (version.size() < prefix.size() + 1)
        return partial && prefix.substr(0, version.size()) == version;
    return version.size() == prefix.size() + 1 && version.substr(0, prefix.size()) == prefix &&
           (version.back() == '0' || version.back() == '1');
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The end of a chunked body that starts at `at`, or nothing while incomplete.
// `failed` says why it can never end well.
std::optional<size_t> ChunkedEnd(std::string_view buffer, size_t at, size_t maxBody,
                                 State& failed) {
    // With "5\r\nhello\r\n0\r\n\r\n" and at = 0, the data starts at 3, the next size line at 3 + 5
    // + 2 = 10 and the trailers at 13, where the blank line gives 15 as the end.
    size_t decoded = 0;
    for (;;) {
        const size_t lineEnd = buffer.find("\r\n", at);
        if (lineEnd == std::string_view::npos) {
            if (buffer.size() - at > 1024)
                failed = State::BadFraming;
            return std::nullopt;
        }
        const std::optional<size_t> declared = ChunkSize(buffer.substr(at, lineEnd - at));
        if (!declared) {
            failed = State::BadFraming;
            return std::nullopt;
        }
        const size_t size = *declared;
        at = lineEnd + 2;
        if (size == 0) {
            // Trailer lines up to a blank one.
            for (;;) {
                const size_t end = buffer.find("\r\n", at);
                if (end == std::string_view::npos)
                    return std::nullopt;
                if (end == at)
                    return end + 2;
                at = end + 2;
            }
        }
        // The first test keeps the sum in the second from wrapping round on a huge size. With a
        // limit of 10, chunks of 6 and 5 fail at the second size line, before that chunk's data is
        // awaited.
        if (size > maxBody || decoded + size > maxBody) {
            failed = State::BodyTooLarge;
            return std::nullopt;
        }
        decoded += size;
        if (buffer.size() < at + size + 2)
            return std::nullopt;
        if (buffer.substr(at + size, 2) != "\r\n") {
            failed = State::BadFraming;
            return std::nullopt;
        }
        at += size + 2;
    }
}

}  // namespace

RequestFrame FrameRequest(std::string_view buffer, size_t maxHeadBytes, size_t maxBodyBytes) {
    RequestFrame frame;
    const size_t lineEnd = buffer.find('\n');
    std::string_view line = buffer.substr(0, lineEnd);
    if (lineEnd != std::string_view::npos && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const bool partialLine = lineEnd == std::string_view::npos;
    // The CR may be here before its LF; left in place, it would make the version "HTTP/1.1\r" nine
    // characters long and get the line refused.
    if (partialLine && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (!RequestLineFits(line, partialLine)) {
        frame.state = State::Malformed;
        return frame;
    }
    const size_t blank = buffer.find("\r\n\r\n");
    // A blank line that ends past the limit implies a buffer longer than the limit, so that case
    // comes out as HeadTooLarge, not NeedMore.
    if (blank == std::string_view::npos || blank + 4 > maxHeadBytes) {
        frame.state = buffer.size() >= maxHeadBytes ? State::HeadTooLarge : State::NeedMore;
        return frame;
    }
    frame.headBytes = blank + 4;

    std::optional<size_t> length;
    bool chunked = false;
    size_t at = buffer.find("\r\n") + 2;
    while (at < blank + 2) {
        const size_t end = buffer.find("\r\n", at);
        const std::string_view header = buffer.substr(at, end - at);
        const size_t colon = header.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view name = header.substr(0, colon);
            const std::string_view value = Trim(header.substr(colon + 1));
            if (IEquals(name, "content-length")) {
                size_t n = 0;
                auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
                // Digits only, to the end of the value: "+5" and "5, 5" are refused. A repeated
                // header passes when the numbers agree, and a number too big for size_t counts as
                // a body over the limit.
                if (value.empty() || ec != std::errc() || ptr != value.data() + value.size() ||
                    (length && *length != n)) {
                    frame.state = ec == std::errc::result_out_of_range ? State::BodyTooLarge
                                                                       : State::BadFraming;
                    return frame;
                }
                length = n;
            } else if (IEquals(name, "transfer-encoding")) {
                // Only the bare coding passes, in any letter case; "gzip, chunked" is refused. The
                // parser relies on this, as it de-chunks on any Transfer-Encoding.
                if (Lower(value) != "chunked") {
                    frame.state = State::BadFraming;
                    return frame;
                }
                chunked = true;
            } else if (IEquals(name, "expect") && Lower(value) == "100-continue") {
                frame.expectAt = at;
                frame.expectBytes = end + 2 - at;
            }
        }
        at = end + 2;
    }
    // Both at once is how requests are smuggled past a proxy.
    if (chunked && length) {
        frame.state = State::BadFraming;
        return frame;
    }
    if (chunked) {
        State failed = State::NeedMore;
        auto end = ChunkedEnd(buffer, frame.headBytes, maxBodyBytes, failed);
        frame.state = end ? State::Complete : failed;
        frame.totalBytes = end.value_or(0);
        return frame;
    }
    const size_t body = length.value_or(0);
    if (body > maxBodyBytes) {
        frame.state = State::BodyTooLarge;
        return frame;
    }
    // The state is still NeedMore here, with headBytes and the place of any Expect line already
    // filled in.
    if (buffer.size() < frame.headBytes + body)
        return frame;
    frame.state = State::Complete;
    frame.totalBytes = frame.headBytes + body;
    return frame;
}

}  // namespace devserver::http
