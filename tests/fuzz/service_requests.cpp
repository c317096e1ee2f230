// The service's request handling in process: the input is
//   METHOD PATH\nName: value\n...\n\nBODY
// made into an HTTP/1.1 request (with its Content-Length), framed by the
// listener's own request framer with the listener's limits, and when the
// framer has it whole, handed to the service's own HTTP server object with
// every real route, on a SQLite database in a scratch folder, without a
// socket. Every answer must be a complete HTTP response with a status of
// 100..599. The raw input is also framed as the bytes a socket could bring.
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
#include "tests/fuzz/FuzzSupport.h"

namespace {

const char* GAME = "3f1e7c52-5a0e-4d8b-9f7a-2c61b0d4e9aa";
const char* KEY = "c2VjcmV0LWtleS1maXhl";

// One request in, the answer collected.
class MemoryStream : public httplib::Stream {
public:
    explicit MemoryStream(std::string request) : m_In(std::move(request)) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, m_In.size() - m_Pos);
        m_In.copy(ptr, n, m_Pos);
        m_Pos += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        m_Out.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 8787;
    }
    socket_t socket() const override { return INVALID_SOCKET; }
    const std::string& Out() const { return m_Out; }

private:
    std::string m_In;
    size_t m_Pos = 0;
    std::string m_Out;
};

// The server's own request handling, which it otherwise runs per connection.
struct Handling : httplib::Server {
    using httplib::Server::process_request;
};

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
    devserver::http::ConnectionServer::Limits limits;
    limits.maxBodyBytes = devserver::http::MAX_BODY_BYTES;
    const std::string_view raw = fuzzsupport::Text(data, size);
    CheckFrame(raw, devserver::http::FrameRequest(raw, limits.maxHeadBytes, limits.maxBodyBytes));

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
    MemoryStream stream(request.substr(0, frame.totalBytes));
    bool closed = false;
    auto handle = &Handling::process_request;
    (service.Http().*handle)(stream, true, closed, [](httplib::Request&) {});
    const std::string& out = stream.Out();
    if (out.rfind("HTTP/1.1 ", 0) != 0 || out.size() < 12)
        fuzzsupport::Fail("no HTTP response to: " + request.substr(0, 200));
    const int status = std::atoi(out.substr(9, 3).c_str());
    if (status < 100 || status > 599)
        fuzzsupport::Fail("status " + std::to_string(status));
    return 0;
}
