// Route lookup and the steps every answer goes through.
#include "server/http/Router.h"

#include <algorithm>

#include "server/http/HeldAnswer.h"

namespace devserver::http {

// Cuts the pattern at its first special character and keeps the text before it: "/saves/(.+)"
// gives "/saves/", and "/files?" gives "/file", since the "?" makes the "s" optional. A "+" drops
// nothing, because its character must occur at least once. An empty result is no error: every path
// starts with it, so the regular expression alone decides.
std::string Router::FixedPrefix(const std::string& pattern) {
    // An alternative anywhere may start with anything.
    if (pattern.find('|') != std::string::npos)
        return {};
    // Without a special character find_first_of returns npos, which min turns into the pattern's
    // length, so a plain pattern is its own prefix. A backslash ends the prefix too, leaving the
    // escaped character to the expression.
    const size_t special = std::min(pattern.find_first_of("\\^$.?*+()[]{}"), pattern.size());
    std::string prefix = pattern.substr(0, special);
    // A count after the text may make its last character optional.
    if (special < pattern.size() && !prefix.empty() &&
        (pattern[special] == '?' || pattern[special] == '*' || pattern[special] == '{'))
        prefix.pop_back();
    return prefix;
}

// Compiles even a plain pattern, because Dispatch fills `req.matches` through it; a malformed one
// makes std::regex throw here, at registration. An empty literal is what sends Dispatch to the
// prefix test instead.
void Router::Add(Routes& routes, const std::string& pattern, Handler handler) {
    const bool plain = pattern.find_first_of("\\^$.|?*+()[]{}") == std::string::npos;
    routes.push_back({plain ? pattern : std::string(), plain ? std::string() : FixedPrefix(pattern),
                      std::regex(pattern), std::move(handler)});
}

Router& Router::Get(const std::string& pattern, Handler handler) {
    Add(m_get, pattern, std::move(handler));
    return *this;
}
Router& Router::Post(const std::string& pattern, Handler handler) {
    Add(m_post, pattern, std::move(handler));
    return *this;
}
Router& Router::Put(const std::string& pattern, Handler handler) {
    Add(m_put, pattern, std::move(handler));
    return *this;
}
Router& Router::Patch(const std::string& pattern, Handler handler) {
    Add(m_patch, pattern, std::move(handler));
    return *this;
}
Router& Router::Delete(const std::string& pattern, Handler handler) {
    Add(m_delete, pattern, std::move(handler));
    return *this;
}
Router& Router::Options(const std::string& pattern, Handler handler) {
    Add(m_options, pattern, std::move(handler));
    return *this;
}

Router& Router::MarkRead(const std::string& pattern) {
    m_reads.push_back({FixedPrefix(pattern), std::regex(pattern)});
    return *this;
}

// Tests the path bytes as they stand in the request line, without decoding them: "GET
// /boards?top=5 HTTP/1.1" is looked up as "/boards".
bool Router::IsMarkedRead(std::string_view head) const {
    if (m_reads.empty())
        return false;
    std::string_view path;
    if (head.starts_with("GET "))
        path = head.substr(4);
    else if (head.starts_with("HEAD "))
        path = head.substr(5);
    else
        return false;
    // The path ends at its query, or at the space before the version; a
    // request line that does not end is no read of ours.
    const size_t end = path.find_first_of("? \r\n");
    if (end == std::string_view::npos || path[end] == '\r' || path[end] == '\n')
        return false;
    path = path.substr(0, end);
    for (const ReadPattern& read : m_reads)
        if (path.starts_with(read.prefix) && std::regex_match(path.begin(), path.end(), read.pattern))
            return true;
    return false;
}

const Router::Routes* Router::RoutesOf(const std::string& method) const {
    if (method == "GET" || method == "HEAD")
        return &m_get;
    if (method == "POST")
        return &m_post;
    if (method == "PUT")
        return &m_put;
    if (method == "PATCH")
        return &m_patch;
    if (method == "DELETE")
        return &m_delete;
    if (method == "OPTIONS")
        return &m_options;
    return nullptr;
}

// Tries routes in the order they were added and runs the first that matches, so a narrow pattern
// must be registered before a broader one that covers the same paths.
void Router::Dispatch(httplib::Request& req, httplib::Response& res) const {
    if (m_preRouting && m_preRouting(req, res) == httplib::Server::HandlerResponse::Handled)
        return;
    const Routes* routes = RoutesOf(req.method);
    if (!routes) {
        res.status = 400;
        return;
    }
    for (const Route& route : *routes) {
        // The groups in `req.matches` are iterators into `req.path`, so the path must stay
        // unchanged while a handler reads them.
        const bool matched = route.literal.empty()
                                 ? req.path.starts_with(route.prefix) &&
                                       std::regex_match(req.path, req.matches, route.pattern)
                                 : route.literal == req.path &&
                                       std::regex_match(req.path, req.matches, route.pattern);
        if (matched) {
            route.handler(req, res);
            return;
        }
    }
    res.status = 404;
}

bool Router::Handle(httplib::Request& req, httplib::Response& res) const {
    try {
        Dispatch(req, res);
    } catch (...) {
        // A parked request that then threw is answered here, not parked.
        res = httplib::Response();
        res.status = 500;
        if (m_exception)
            m_exception(req, res, std::current_exception());
        Finish(req, res);
        return false;
    }
    // Finishing a parked request here would run the error hook and the logger on an answer that is
    // not ready yet.
    if (HoldScope::HeldHere())
        return true;
    Finish(req, res);
    return false;
}

// A status of -1 is httplib's mark for one nobody set. It is replaced first so that the test
// against 400 sees the final number, and the logger comes last so that it sees what the error hook
// changed.
void Router::Finish(const httplib::Request& req, httplib::Response& res) const {
    if (res.status == -1)
        res.status = 200;
    if (res.status >= 400 && m_error)
        m_error(req, res);
    if (m_logger)
        m_logger(req, res);
}

}  // namespace devserver::http
