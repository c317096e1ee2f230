// Where a request ends in the bytes received so far, and which ones are
// refused before any handler sees them.
#include <gtest/gtest.h>

#include <string>

#include "server/http/RequestFramer.h"

namespace {

using devserver::http::FrameRequest;
using State = devserver::http::RequestFrame::State;

// Feeds byte strings to FrameRequest and compares the state it reports, from incomplete through
// complete to the different refusals. One table drives the first test, with the row's name printed
// on a mismatch; the second test looks at the positions reported for an Expect line. No socket or
// service is involved, so each row is simply what might have been received up to some moment.
struct Case {
    const char* name;
    std::string bytes;
    State state;
    size_t total;  // Complete: bytes of the request
};

TEST(RequestFramer, FramesOrRefusesEachShapeOfRequest) {
    const std::string get = "GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n";
    const std::string post = "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";
    // Chunk sizes are hexadecimal, and the second carries an extension (";x=y") that must not
    // upset the framing. The zero chunk and the empty line after it end the request.
    const std::string chunked =
        "POST /x HTTP/1.1\r\nTransfer-Encoding: "
        "chunked\r\n\r\n5\r\nhello\r\n3;x=y\r\nabc\r\n0\r\n\r\n";
    // Cut rows are made from whole requests: dropping 2 bytes of the post leaves "hel" of 5, and
    // dropping 5 from the chunked one removes exactly "0\r\n\r\n". In the broken chunk the size
    // says 2 but three letters follow, so no line end stands where the chunk should stop. A length
    // too big for 64 bits must count as too large, not as bad framing.
    const Case cases[] = {
        {"empty", "", State::NeedMore, 0},
        {"half a method", "PO", State::NeedMore, 0},
        {"half a head", "POST /v1/auth/device HTTP/1.1\r\nContent-Len", State::NeedMore, 0},
        {"line end split", "GET / HTTP/1.1\r", State::NeedMore, 0},
        {"get", get, State::Complete, get.size()},
        {"get and the next one", get + "GET /", State::Complete, get.size()},
        {"post", post, State::Complete, post.size()},
        {"post, half the body", post.substr(0, post.size() - 2), State::NeedMore, 0},
        {"chunked", chunked, State::Complete, chunked.size()},
        {"chunked, no last chunk", chunked.substr(0, chunked.size() - 5), State::NeedMore, 0},
        {"lower-case method", "get / HTTP/1.1\r\n\r\n", State::Malformed, 0},
        {"garbage without a line end", "\x16\x03\x01\x02", State::Malformed, 0},
        {"no version", "GET /\r\n\r\n", State::Malformed, 0},
        {"version 2", "GET / HTTP/2.0\r\n\r\n", State::Malformed, 0},
        {"two spaces", "GET  / HTTP/1.1\r\n\r\n", State::Malformed, 0},
        {"declared too large", "POST /x HTTP/1.1\r\nContent-Length: 2000\r\n\r\n",
         State::BodyTooLarge, 0},
        {"length beyond 64 bits",
         "POST /x HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", State::BodyTooLarge,
         0},
        {"chunk too large", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nfffff\r\n",
         State::BodyTooLarge, 0},
        {"lengths that disagree",
         "POST /x HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", State::BadFraming,
         0},
        {"length and chunked",
         "POST /x HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
         State::BadFraming, 0},
        {"length not a number", "POST /x HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", State::BadFraming,
         0},
        {"broken chunk", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n",
         State::BadFraming, 0},
        {"head over the limit", "GET /" + std::string(600, 'a'), State::HeadTooLarge, 0},
    };
    for (const Case& c : cases) {
        // The head may take 512 bytes and the body 1000, so the 600 letters, the length of 2000
        // and the chunk of fffff (1048575) each go over.
        const auto frame = FrameRequest(c.bytes, 512, 1000);
        EXPECT_EQ(frame.state, c.state) << c.name;
        // The total is compared for complete requests alone; the 0 in the other rows is a filler.
        if (c.state == State::Complete) {
            EXPECT_EQ(frame.totalBytes, c.total) << c.name;
        }
    }
}

TEST(RequestFramer, FindsTheExpectLineToAnswerItOnce) {
    const std::string head =
        "POST /x HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n";
    const auto frame = FrameRequest(head, 4096, 1000);
    // The head is whole but its 3 body bytes are absent, so the frame stays incomplete while the
    // head's size and the Expect line are already known.
    EXPECT_EQ(frame.state, State::NeedMore);
    EXPECT_EQ(frame.headBytes, head.size());
    // The range includes the line end: it starts at 18, after the request line, and is 22 bytes
    // long, so cutting it out leaves a well-formed head.
    EXPECT_EQ(head.substr(frame.expectAt, frame.expectBytes), "Expect: 100-continue\r\n");
}

}  // namespace
