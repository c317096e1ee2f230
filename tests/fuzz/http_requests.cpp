// The service's request reader on the bytes a socket could bring: framed by
// the listener's request framer with the listener's limits and, when the
// framer has a whole request, read into the record the routes see. No
// service, so that millions of inputs a minute reach the reader. Oracles: a
// read body is exactly what the framing said (or its de-chunked form), the
// path holds no query, and an answer written for the request is framed by
// its own Content-Length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/http/EventServer.h"
#include "server/http/RequestFramer.h"
#include "server/http/RequestParser.h"
#include "server/http/ResponseWriter.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using devserver::http::RequestFrame;
    const devserver::http::EventServer::Limits limits;
    const std::string_view raw = fuzzsupport::Text(data, size);
    const RequestFrame frame =
        devserver::http::FrameRequest(raw, limits.maxHeadBytes, limits.maxBodyBytes);
    if (frame.state != RequestFrame::State::Complete)
        return 0;
    if (frame.totalBytes > raw.size() || frame.headBytes > frame.totalBytes)
        fuzzsupport::Fail("a whole request outside its bytes");
    const auto req = devserver::http::ParseRequest(raw.substr(0, frame.totalBytes));
    if (!req)
        return 0;
    const size_t framedBody = frame.totalBytes - frame.headBytes;
    if (!req->has_header("Transfer-Encoding") && req->body.size() != framedBody)
        fuzzsupport::Fail("a body of " + std::to_string(req->body.size()) + " bytes framed as " +
                          std::to_string(framedBody));
    if (req->body.size() > framedBody)
        fuzzsupport::Fail("a de-chunked body longer than its chunks");
    if (req->method.empty() || req->target.empty())
        fuzzsupport::Fail("a request without a method or target");
    if (req->target.find('?') == std::string::npos && !req->params.empty())
        fuzzsupport::Fail("parameters without a query");

    httplib::Response res;
    res.status = 200;
    res.body = req->body;
    const std::string answer = devserver::http::WriteResponse(res, req->method, true, 60);
    const size_t headEnd = answer.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        fuzzsupport::Fail("an answer without the end of its head");
    const std::string length = "Content-Length: " + std::to_string(req->body.size()) + "\r\n";
    if (answer.find(length) == std::string::npos || answer.find(length) > headEnd)
        fuzzsupport::Fail("an answer whose length is not its body's");
    const size_t bodyBytes = req->method == "HEAD" ? 0 : req->body.size();
    if (answer.size() != headEnd + 4 + bodyBytes)
        fuzzsupport::Fail("an answer longer or shorter than its head and body");
    return 0;
}
