// The service's route table: handlers registered by method and path pattern
// (a regular expression matched against the whole path, its groups in
// `req.matches`), with a hook before routing, one for error answers, one for
// exceptions and a logger. It knows nothing of sockets: the event-driven core
// hands it whole requests, the fuzz target hands it parsed bytes.
#pragma once

#include <httplib.h>

#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devserver::http {

class Router {
public:
    using Handler = httplib::Server::Handler;
    using HookWithResponse = httplib::Server::HandlerWithResponse;
    using ExceptionHandler = httplib::Server::ExceptionHandler;
    using Logger = httplib::Logger;

    // HEAD requests are served by the GET handlers, without the body.
    Router& Get(const std::string& pattern, Handler handler);
    Router& Post(const std::string& pattern, Handler handler);
    Router& Put(const std::string& pattern, Handler handler);
    Router& Patch(const std::string& pattern, Handler handler);
    Router& Delete(const std::string& pattern, Handler handler);
    Router& Options(const std::string& pattern, Handler handler);

    // Marks GET (and HEAD) requests whose path matches `pattern` (whole) as
    // plain reads: the service may run them on workers of their own at a
    // lower priority, so that a flood of them never delays the work that
    // writes (and holds what other services wait for).
    Router& MarkRead(const std::string& pattern);
    // Whether the request that `head` begins with (its request line) is a
    // marked read. Cheap enough for the event loop: no request is parsed.
    bool IsMarkedRead(std::string_view head) const;

    // Runs before routing; an answer it marks Handled skips the routes.
    void set_pre_routing_handler(HookWithResponse hook) { m_preRouting = std::move(hook); }
    // Runs on every answer of status 400 or above.
    void set_error_handler(HookWithResponse hook) { m_error = std::move(hook); }
    // Runs when a handler throws, with the status set to 500.
    void set_exception_handler(ExceptionHandler handler) { m_exception = std::move(handler); }
    // Told every answered request.
    void set_logger(Logger logger) { m_logger = std::move(logger); }

    // Routes `req` and fills `res`. True when the handler parked the request
    // (HoldAnswer): then `res` is left for its retry and Finish runs later.
    bool Handle(httplib::Request& req, httplib::Response& res) const;
    // The last steps of every answer: a status where none was set, the error
    // hook, the logger. Handle runs it unless the request was parked.
    void Finish(const httplib::Request& req, httplib::Response& res) const;

    // The plain text every match of `pattern` (matched whole) begins with;
    // empty when none can be told for certain.
    static std::string FixedPrefix(const std::string& pattern);

private:
    struct Route {
        // The pattern itself when it holds no regular-expression syntax: most
        // paths are plain, and comparing text is far cheaper than matching.
        std::string literal;
        // Text every path the pattern matches starts with: a path without it
        // is passed over before the regular expression is run.
        std::string prefix;
        std::regex pattern;
        Handler handler;
    };
    using Routes = std::vector<Route>;
    static void Add(Routes& routes, const std::string& pattern, Handler handler);
    // The routes of `method`, or null when the service knows no such method.
    const Routes* RoutesOf(const std::string& method) const;
    void Dispatch(httplib::Request& req, httplib::Response& res) const;

    struct ReadPattern {
        std::string prefix;  // as Route::prefix
        std::regex pattern;
    };
    std::vector<ReadPattern> m_reads;
    Routes m_get, m_post, m_put, m_patch, m_delete, m_options;
    HookWithResponse m_preRouting, m_error;
    ExceptionHandler m_exception;
    Logger m_logger;
};

}  // namespace devserver::http
