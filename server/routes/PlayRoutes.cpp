// GET /play/...: the browser build of the game, on the origin of the social
// page so that the game can reach into the page it frames. Files come from
// the play folder (QUORVEL_PLAY_DIR, else play/ in the resources, which the
// build tree links to build/web/play). Only plain names in that one folder
// are served; a gzip copy beside a file is sent to clients that take gzip.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/ResourceFolder.h"
#include "server/http/Http.h"
#include "server/routes/RouteGroups.h"

namespace devserver {
namespace {

std::filesystem::path PlayDir() {
    if (const char* dir = std::getenv("QUORVEL_PLAY_DIR"); dir && *dir) return dir;
    return ResourceFolder() / "play";
}

bool EndsWith(const std::string& name, const char* suffix) {
    const std::string s = suffix;
    return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
}

const char* TypeOf(const std::string& name) {
    if (EndsWith(name, ".html")) return "text/html; charset=utf-8";
    if (EndsWith(name, ".js")) return "text/javascript; charset=utf-8";
    // Browsers compile WebAssembly while it streams in only under its own type.
    if (EndsWith(name, ".wasm")) return "application/wasm";
    if (EndsWith(name, ".png")) return "image/png";
    if (EndsWith(name, ".mp4")) return "video/mp4";
    if (EndsWith(name, ".webm")) return "video/webm";
    return "application/octet-stream";
}

bool ReadAll(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    out = content.str();
    return true;
}

void ServeFile(const httplib::Request& req, const std::string& name, httplib::Response& res) {
    std::string body;
    const std::filesystem::path path = PlayDir() / name;
    const bool gzip = req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
    if (gzip && ReadAll(path.string() + ".gz", body)) {
        res.set_header("Content-Encoding", "gzip");
    } else if (!ReadAll(path, body)) {
        return http::Fail(res, 404, "NotFound");
    }
    res.set_header("Vary", "Accept-Encoding");
    // A new build must reach the next reload.
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(std::move(body), TypeOf(name));
}

}  // namespace

void RegisterPlayRoutes(http::Router& server, ServiceContext&) {
    server.Get("/play", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/play/"); });
    server.Get("/play/", http::Guard([](const httplib::Request& req, httplib::Response& res) {
                   ServeFile(req, "index.html", res);
               }));
    // One plain name: no folders, no "..", no hidden files.
    server.Get(R"(/play/([A-Za-z0-9_-][A-Za-z0-9_.-]*))",
               http::Guard([](const httplib::Request& req, httplib::Response& res) {
                   const std::string name = req.matches[1];
                   if (name.find("..") != std::string::npos || EndsWith(name, ".gz"))
                       return http::Fail(res, 404, "NotFound");
                   ServeFile(req, name, res);
               }));
}

}  // namespace devserver
