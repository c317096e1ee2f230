// Finds where one HTTP/1.1 request ends in the bytes received so far, without
// parsing more of it than that needs: the request line's shape, the blank
// line, and the body's length (Content-Length or chunked). The listener uses
// it to gather a whole request before any handler runs.
#pragma once

#include <cstddef>
#include <string_view>

namespace devserver::http {

struct RequestFrame {
    enum class State {
        NeedMore,      // not all of it is here yet
        Complete,      // head and body are all in the buffer
        Malformed,     // the request line cannot be HTTP/1.x
        HeadTooLarge,  // no blank line within the head limit
        BodyTooLarge,  // the body is declared or found to be over the limit
        BadFraming,    // lengths that disagree, or a broken chunk
    };
    State state = State::NeedMore;
    // Through the blank line, once it has arrived (0 before).
    size_t headBytes = 0;
    // Head and body, when Complete.
    size_t totalBytes = 0;
    // Where the "Expect: 100-continue" line sits in the head (length 0 when none).
    size_t expectAt = 0;
    size_t expectBytes = 0;
};

// Frames the request at the start of `buffer`.
RequestFrame FrameRequest(std::string_view buffer, size_t maxHeadBytes, size_t maxBodyBytes);

}  // namespace devserver::http
