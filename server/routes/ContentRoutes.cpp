// The content server: versions.json and the dictionary files of a game,
// under /entities/<game id>/ and, for the old admin layout, /dictionaries/.
#include "server/content/DictionaryFolder.h"
#include "server/http/Http.h"
#include "server/routes/RouteGroups.h"

namespace devserver {

void RegisterContentRoutes(http::Router& server, ServiceContext& ctx) {
    auto serve = http::Guard([&ctx](const httplib::Request& req, httplib::Response& res) {
        const Game* game = ctx.games.Find(req.matches[1]);
        if (!game)
            return http::Fail(res, 404, "NotFound");
        auto text = DictionaryFolder(game->dictionaries).Read(req.matches[2]);
        if (!text)
            return http::Fail(res, 404, "NotFound");
        res.set_content(*text, "application/json");
    });
    server.Get(R"(/entities/([A-Za-z0-9_.-]+)/([A-Za-z0-9_-]+\.json))", serve);
    server.Get(R"(/dictionaries/([A-Za-z0-9_.-]+)/([A-Za-z0-9_-]+\.json))", serve);
}

}  // namespace devserver
