// The route table passes over a pattern whose fixed start a path lacks
// before it runs the regular expression: it must still pick exactly the
// route the regular expressions alone would pick.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "server/http/Router.h"

namespace {

using devserver::http::Router;

struct RouteCase {
    const char* pattern;
    const char* prefix;
    std::vector<const char*> paths;  // matching and not matching alike
};

const std::vector<RouteCase> CASES = {
    {R"(/page/leaderboards/([^/]{1,200}))", "/page/leaderboards/",
     {"/page/leaderboards/b1", "/page/leaderboards/", "/page/leaderboard/b1", "/page/leaderboards/a/b"}},
    {R"(/page/players/(\d{1,18}))", "/page/players/", {"/page/players/12", "/page/players/x", "/page/players"}},
    {"/favicon.ico", "/favicon", {"/favicon.ico", "/faviconxico", "/favicon", "/favicon.icon"}},
    {"/v1.1/payments/products", "/v1", {"/v1.1/payments/products", "/v1x1/payments/products", "/v2"}},
    // A count makes the character before it optional, or repeats it.
    {"/ab?c", "/a", {"/ac", "/abc", "/a", "/abbc"}},
    {"/ab*c", "/a", {"/ac", "/abbbc", "/ab"}},
    {"/ab{0,2}c", "/a", {"/ac", "/abbc", "/abbbc"}},
    {"/ab+c", "/ab", {"/abc", "/abbc", "/ac"}},
    // An alternative, a group or an anchor at the start: no fixed start.
    {R"(/((?:css|js|img)(?:/[A-Za-z0-9_-][A-Za-z0-9_.-]*)+))", "", {"/css/a.css", "/js/x", "/img", "/fonts/a"}},
    {"/a|/b", "", {"/a", "/b", "/c"}},
    {"(/x)/y", "", {"/x/y", "/y"}},
    {"^/x", "", {"/x", "x"}},
    {R"(\/escaped)", "", {"/escaped", "escaped"}},
};

TEST(RouterPrefix, EachPatternsFixedStartIsOneEveryMatchBeginsWith) {
    for (const RouteCase& c : CASES) {
        const std::string prefix = Router::FixedPrefix(c.pattern);
        EXPECT_EQ(prefix, c.prefix) << c.pattern;
        const std::regex re(c.pattern);
        for (const char* path : c.paths) {
            if (std::regex_match(path, re)) {
                EXPECT_TRUE(std::string(path).starts_with(prefix)) << c.pattern << " on " << path;
            }
        }
    }
}

// Every pattern as a route of its own, tried in order: the route that
// answers a path is the first whose regular expression matches it.
TEST(RouterPrefix, ThePathGoesToTheFirstRouteWhoseExpressionMatches) {
    Router router;
    for (size_t i = 0; i < CASES.size(); ++i)
        router.Get(CASES[i].pattern, [i](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(i) + ":" + (req.matches.size() > 1 ? req.matches[1].str() : ""),
                            "text/plain");
        });
    for (const RouteCase& c : CASES)
        for (const char* path : c.paths) {
            std::string expected = "404";
            for (size_t i = 0; i < CASES.size(); ++i) {
                std::smatch m;
                const std::string text = path;
                if (std::regex_match(text, m, std::regex(CASES[i].pattern))) {
                    expected = std::to_string(i) + ":" + (m.size() > 1 ? m[1].str() : "");
                    break;
                }
            }
            httplib::Request req;
            req.method = "GET";
            req.path = path;
            httplib::Response res;
            router.Handle(req, res);
            EXPECT_EQ(res.status == 404 ? std::string("404") : res.body, expected) << path;
        }
}

// Which requests the event loop hands to the read workers, from the bytes
// of the request line alone: a GET or HEAD whose path (without its query)
// matches a marked pattern whole, nothing else.
TEST(RouterReads, OnlyAGetOrHeadOfAMarkedPathIsARead) {
    Router router;
    router.MarkRead(R"(/page/leaderboards/([^/]{1,200}))").MarkRead("/healthz");
    const std::vector<std::pair<const char*, bool>> heads = {
        {"GET /page/leaderboards/b1 HTTP/1.1\r\nHost: a\r\n\r\n", true},
        {"HEAD /page/leaderboards/b1 HTTP/1.1\r\n\r\n", true},
        {"GET /page/leaderboards/b1?x=1&y=/z HTTP/1.1\r\n\r\n", true},
        {"GET /healthz HTTP/1.1\r\n\r\n", true},
        {"POST /page/leaderboards/b1 HTTP/1.1\r\n\r\n", false},
        {"POST /page/leaderboards/report HTTP/1.1\r\n\r\n", false},
        {"GET /page/leaderboards/a/b HTTP/1.1\r\n\r\n", false},
        {"GET /page/leaderboards/ HTTP/1.1\r\n\r\n", false},
        {"GET /healthz/more HTTP/1.1\r\n\r\n", false},
        {"GET /healthzz HTTP/1.1\r\n\r\n", false},
        {"get /healthz HTTP/1.1\r\n\r\n", false},
        {"GET /healthz\r\n\r\n", false},
        {"GET /healthz", false},
        {"GET ", false},
        {"", false},
    };
    for (const auto& [head, read] : heads)
        EXPECT_EQ(router.IsMarkedRead(head), read) << head;
    EXPECT_FALSE(Router().IsMarkedRead("GET /healthz HTTP/1.1\r\n\r\n"));
}

}  // namespace
