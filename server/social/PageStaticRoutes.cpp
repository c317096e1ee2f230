// Serves the page's files from the page folder of the resources (or
// QUORVEL_PAGE_DIR). Only names made of plain characters under the page's
// own folders are served, so no request can reach outside them.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/ResourceFolder.h"
#include "server/http/Http.h"
#include "server/social/PageRoutes.h"

namespace devserver::social {
namespace {

std::filesystem::path PageDir() {
    if (const char* dir = std::getenv("QUORVEL_PAGE_DIR"); dir && *dir) return dir;
    return ResourceFolder() / "page";
}

const char* TypeOf(const std::string& name) {
    auto ends = [&](const char* suffix) {
        const std::string s = suffix;
        return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    if (ends(".json")) return "application/json";
    return "application/octet-stream";
}

constexpr const char* PAGE_POLICY =
    "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; connect-src 'self'; "
    "frame-ancestors 'self'; base-uri 'none'; form-action 'self'; object-src 'none'";

void ServeFile(const std::string& relative, httplib::Response& res) {
    std::ifstream in(PageDir() / relative, std::ios::binary);
    if (!in) return http::Fail(res, 404, "NotFound");
    std::ostringstream content;
    content << in.rdbuf();
    // The page changes while a game maker works on it; never serve a stale copy.
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Content-Type-Options", "nosniff");
    // Sent as a header, not a <meta>: frame-ancestors is honoured only here,
    // and it keeps the page (and a player's session) out of others' frames.
    if (relative == "index.html") res.set_header("Content-Security-Policy", PAGE_POLICY);
    res.set_content(content.str(), TypeOf(relative));
}

}  // namespace

void RegisterPageStaticRoutes(http::Router& server) {
    auto index = http::Guard([](const httplib::Request&, httplib::Response& res) { ServeFile("index.html", res); });
    server.Get("/", index);
    server.Get("/index.html", index);
    // Browsers ask for it on every page view, whatever the page names.
    server.Get("/favicon.ico",
               http::Guard([](const httplib::Request&, httplib::Response& res) { ServeFile("img/icon.png", res); }));
    // One or more plain segments below css, js or img; no "..", no hidden files.
    server.Get(R"(/((?:css|js|img)(?:/[A-Za-z0-9_-][A-Za-z0-9_.-]*)+))",
               http::Guard([](const httplib::Request& req, httplib::Response& res) {
                   const std::string path = req.matches[1];
                   if (path.find("..") != std::string::npos) return http::Fail(res, 404, "NotFound");
                   ServeFile(path, res);
               }));
}

}  // namespace devserver::social
