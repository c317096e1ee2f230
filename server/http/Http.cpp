// Request helpers shared by all route groups.
#include "server/http/Http.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <mutex>

namespace devserver::http {

using nlohmann::json;

void Fail(httplib::Response& res, int status, std::string_view text) {
    res.status = status;
    res.set_content(std::string(text), "text/plain; charset=utf-8");
}

void SendJson(httplib::Response& res, const json& value) {
    res.status = 200;
    res.set_content(value.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

namespace {

// The deepest nesting of arrays and objects in a JSON text, counted without
// parsing it: the parser and the writer recurse per level, so a body of a
// million brackets must be turned away before either sees it.
size_t NestingDepth(const std::string& text) {
    size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// PostgreSQL cannot store a NUL character in text, and silently cutting a
// name short there would make two names one; refuse them on every back end.
bool HasNulText(const json& value) {
    if (value.is_string())
        return HasNul(value.get_ref<const std::string&>());
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (HasNul(it.key()) || HasNulText(it.value()))
                return true;
    } else if (value.is_array()) {
        for (const json& e : value)
            if (HasNulText(e))
                return true;
    }
    return false;
}

}  // namespace

bool HasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

std::optional<json> ParseObject(const httplib::Request& req, httplib::Response& res) {
    if (NestingDepth(req.body) > MAX_JSON_DEPTH) {
        Fail(res, 400, "JsonTooDeep");
        return std::nullopt;
    }
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
        Fail(res, 400, "MalformedJson");
        return std::nullopt;
    }
    if (!body.is_object()) {
        Fail(res, 400, "BodyMustBeObject");
        return std::nullopt;
    }
    if (HasNulText(body)) {
        Fail(res, 400, "NulCharacter");
        return std::nullopt;
    }
    return body;
}

namespace {

std::optional<std::string> Field(const httplib::Request& req, const json* body, const char* name) {
    if (req.has_param(name))
        return req.get_param_value(name);
    if (body) {
        auto it = body->find(name);
        if (it != body->end() && it->is_string())
            return it->get<std::string>();
        if (it != body->end())
            return std::string();  // present but not a text: never matches
    }
    return std::nullopt;
}

}  // namespace

const Game* IdentifyGame(const httplib::Request& req, httplib::Response& res,
                         const ServiceContext& ctx, const json* body, bool required, bool& failed) {
    failed = false;
    auto id = Field(req, body, "game_id");
    auto key = Field(req, body, "public_key");
    if (!id && !key && !required)
        return nullptr;
    const Game* game = ctx.games.Check(id.value_or(""), key.value_or(""));
    if (!game) {
        failed = true;
        Fail(res, 403, "Forbidden");
    }
    return game;
}

std::optional<Principal> Authorise(const httplib::Request& req, httplib::Response& res,
                                   ServiceContext& ctx, const Game* game) {
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    std::optional<Principal> principal;
    if (header.size() > scheme.size() && header.compare(0, scheme.size(), scheme) == 0)
        principal = ctx.accounts.Authenticate(header.substr(scheme.size()));
    if (!principal || (game && principal->gameId != game->gameId) ||
        !ctx.games.Find(principal->gameId)) {
        Fail(res, 401, "Unauthorized");
        return std::nullopt;
    }
    return principal;
}

httplib::Server::Handler Guard(
    std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        try {
            handler(req, res);
        } catch (const DatabaseFull& e) {
            // Nothing of the write was kept; it succeeds again once there is room.
            LogLine("database full in " + req.method + " " + req.path + ": " + e.what());
            res.set_header("Retry-After", "30");
            Fail(res, 507, "InsufficientStorage");
        } catch (const DatabaseUnavailable& e) {
            LogLine("database unavailable in " + req.method + " " + req.path + ": " + e.what());
            res.set_header("Retry-After", "1");
            Fail(res, 503, "ServiceUnavailable");
        } catch (const std::exception& e) {
            LogLine("error in " + req.method + " " + req.path + ": " + e.what());
            Fail(res, 500, "InternalError");
        } catch (...) {
            LogLine("unknown error in " + req.method + " " + req.path);
            Fail(res, 500, "InternalError");
        }
    };
}

std::optional<int64_t> ParseInt(std::string_view text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::string ClientAddress(const httplib::Request& req) {
    const std::string& peer = req.remote_addr;
    const bool local = peer.rfind("127.", 0) == 0 || peer == "::1" || peer.rfind("::ffff:127.", 0) == 0;
    const size_t lines = req.get_header_value_count("X-Forwarded-For");
    if (!local || lines == 0)
        return peer;
    // A client may send a header of its own; the balancer appends the
    // address it saw, so only the last entry is the balancer's word.
    const std::string last = req.get_header_value("X-Forwarded-For", lines - 1);
    const size_t comma = last.rfind(',');
    std::string entry = comma == std::string::npos ? last : last.substr(comma + 1);
    entry.erase(0, entry.find_first_not_of(" \t"));
    entry.erase(entry.find_last_not_of(" \t") + 1);
    return entry.empty() || entry.size() > 64 ? peer : entry;
}

bool IsEncodedBody(const httplib::Request& req) {
    // Every Content-Encoding line counts, and every coding listed in each:
    // a body is plain only when all of them say "identity".
    const size_t lines = req.get_header_value_count("Content-Encoding");
    for (size_t i = 0; i < lines; ++i) {
        std::string coding;
        const std::string line = req.get_header_value("Content-Encoding", i) + ",";
        for (char c : line) {
            if (c == ',') {
                if (!coding.empty() && coding != "identity")
                    return true;
                coding.clear();
            } else if (c != ' ' && c != '\t') {
                coding += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
    }
    return false;
}

httplib::Server::HandlerWithResponse RefuseEncodedBodies() {
    return [](const httplib::Request& req, httplib::Response& res) {
        if (!IsEncodedBody(req))
            return httplib::Server::HandlerResponse::Unhandled;
        Fail(res, 415, "UnsupportedContentEncoding");
        return httplib::Server::HandlerResponse::Handled;
    };
}

void ConfigureRoutes(Router& server) {
    // The body limit counts the bytes that arrive; a compressed body would be
    // inflated past it, so no body may come encoded.
    server.set_pre_routing_handler(RefuseEncodedBodies());
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            // Errors the handlers produced carry their own text.
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            switch (res.status) {
                case 413:
                    Fail(res, 413, "PayloadTooLarge");
                    break;
                case 404:
                    Fail(res, 404, "NotFound");
                    break;
                case 400:
                    Fail(res, 400, "BadRequest");
                    break;
                default:
                    Fail(res, res.status, "Error");
                    break;
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                    std::exception_ptr) { Fail(res, 500, "InternalError"); });
}

void LogLine(const std::string& text) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "quorvel-devserver: %s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace devserver::http
