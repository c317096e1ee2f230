// The service's request handling in process: the input is
//   METHOD PATH\nName: value\n...\n\nBODY
// made into an HTTP/1.1 request (with its Content-Length), framed by the
// listener's own request framer with the listener's limits, and when the
// framer has it whole, read by the listener's request reader and routed
// through the service's own routes, on a SQLite database in a scratch
// folder, without a socket. Every answer must be a complete HTTP response
// with a status of 100..599. The raw input is also framed as the bytes a socket could bring.
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "server/GameRegistry.h"
#include "server/Options.h"
#include "server/Service.h"
#include "server/http/Http.h"
#include "server/http/RequestFramer.h"
#include "server/http/RequestParser.h"
#include "server/http/ResponseWriter.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

const char* GAME = "3f1e7c52-5a0e-4d8b-9f7a-2c61b0d4e9aa";
const char* KEY = "c2VjcmV0LWtleS1maXhl";

std::filesystem::path& Dir() {
    static std::filesystem::path dir;
    return dir;
}

void RemoveDir() {
    std::error_code ec;
    std::filesystem::remove_all(Dir(), ec);
}

devserver::Service& TheService() {
    static std::unique_ptr<devserver::Service> service = [] {
        std::string pattern = std::filesystem::is_directory("/dev/shm")
                                  ? "/dev/shm/qvfuzz-service-XXXXXX"
                                  : "/tmp/qvfuzz-service-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            fuzzsupport::Fail("no scratch folder");
        Dir() = pattern;
        std::atexit(RemoveDir);
        const nlohmann::json games = nlohmann::json::parse(R"({"games": [{
            "game_id": ")" + std::string(GAME) + R"(", "public_key": ")" +
                                                           KEY + R"(",
            "leaderboards": [{"id": "highscores", "name": "High scores"}],
            "products": [{"base_id": "gems", "item_id": "store.gems", "name": "Gems", "price": 1.5}],
            "accounts": [{"name": "demo", "password": "demo-password"}]}]})");
        devserver::Options options;
        options.port = 0;
        options.threads = 1;
        options.data = Dir() / "data";
        std::string error;
        auto registry = devserver::GameRegistry::FromJson(games, Dir(), error);
        if (!registry)
            fuzzsupport::Fail("games: " + error);
        auto s = devserver::Service::Create(options, std::move(*registry), error);
        if (!s)
            fuzzsupport::Fail("service: " + error);
        return s;
    }();
    return *service;
}

// The request text of an input; empty when it names no method and path.
std::string RequestOf(std::string_view input) {
    const size_t end = input.find("\n\n");
    std::string_view head = input.substr(0, end);
    const std::string_view body = end == std::string_view::npos ? "" : input.substr(end + 2);
    const size_t eol = head.find('\n');
    std::string_view line = head.substr(0, eol);
    const std::string_view headers = eol == std::string_view::npos ? "" : head.substr(eol + 1);
    if (line.find(' ') == std::string_view::npos || line.find('\r') != std::string_view::npos)
        return "";
    std::string request(line);
    request += " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (size_t pos = 0; pos < headers.size();) {
        size_t next = headers.find('\n', pos);
        if (next == std::string_view::npos)
            next = headers.size();
        std::string_view h = headers.substr(pos, next - pos);
        if (!h.empty() && h.find('\r') == std::string_view::npos) {
            request.append(h);
            request += "\r\n";
        }
        pos = next + 1;
    }
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    request.append(body);
    return request;
}

// The framer's promises for any bytes: what it reports lies within them.
void CheckFrame(std::string_view bytes, const devserver::http::RequestFrame& frame) {
    using State = devserver::http::RequestFrame::State;
    if (frame.headBytes > bytes.size())
        fuzzsupport::Fail("a head longer than the bytes");
    if (frame.state == State::Complete &&
        (frame.totalBytes > bytes.size() || frame.totalBytes < frame.headBytes ||
         frame.headBytes == 0))
        fuzzsupport::Fail("a complete request outside its bytes");
    if (frame.expectAt + frame.expectBytes > bytes.size())
        fuzzsupport::Fail("an Expect line outside the head");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    devserver::Service& service = TheService();
    // The limits the service gives its listener.
    devserver::http::EventServer::Limits limits;
    limits.maxBodyBytes = devserver::http::MAX_BODY_BYTES;
    const std::string_view raw = fuzzsupport::Text(data, size);
    const auto rawFrame = devserver::http::FrameRequest(raw, limits.maxHeadBytes, limits.maxBodyBytes);
    CheckFrame(raw, rawFrame);
    // Whatever the framer calls whole, the reader must take or refuse without
    // a fault.
    if (rawFrame.state == devserver::http::RequestFrame::State::Complete)
        devserver::http::ParseRequest(raw.substr(0, rawFrame.totalBytes));

    const std::string request = RequestOf(raw);
    if (request.empty())
        return 0;
    // A chat poll is held until a message comes or its time runs out: by
    // design, not a fault, and too long for one input.
    if (request.find(" /page/chat/poll") != std::string::npos)
        return 0;
    const auto frame =
        devserver::http::FrameRequest(request, limits.maxHeadBytes, limits.maxBodyBytes);
    CheckFrame(request, frame);
    // The listener answers anything else itself (400, 413, 431), before routing.
    if (frame.state != devserver::http::RequestFrame::State::Complete)
        return 0;
    // What the event loop hands a worker: the request reader, the routes and
    // the answer's writer.
    auto parsed =
        devserver::http::ParseRequest(std::string_view(request).substr(0, frame.totalBytes));
    // A head the reader cannot take (a line without a name, say) is the
    // listener's 400, before routing.
    if (!parsed)
        return 0;
    httplib::Response res;
    service.Http().Routes().Handle(*parsed, res);
    const std::string out = devserver::http::WriteResponse(res, parsed->method, true, 60);
    if (out.rfind("HTTP/1.1 ", 0) != 0 || out.size() < 12)
        fuzzsupport::Fail("no HTTP response to: " + request.substr(0, 200));
    const int status = std::atoi(out.substr(9, 3).c_str());
    if (status < 100 || status > 599)
        fuzzsupport::Fail("status " + std::to_string(status));
    return 0;
}
