// The class generator: C++ models for the latest version of every
// dictionary of the game.
#include "server/content/ClassGenerator.h"
#include "server/content/DictionaryFolder.h"
#include "server/http/Http.h"
#include "server/routes/RouteGroups.h"

namespace devserver {

void RegisterGeneratorRoutes(http::Router& server, ServiceContext& ctx) {
    server.Get("/v1/adminka/generate",
               http::Guard([&ctx](const httplib::Request& req, httplib::Response& res) {
                   bool failed = false;
                   const Game* game = http::IdentifyGame(req, res, ctx, nullptr, true, failed);
                   if (!game)
                       return;
                   // A request without the parameter gives an empty string here and is refused
                   // like any version but 1.
                   if (req.get_param_value("version") != "1")
                       return http::Fail(res, 400, "UnsupportedVersion");
                   DictionaryFolder folder(game->dictionaries);
                   std::vector<std::pair<std::string, nlohmann::ordered_json>> dictionaries;
                   for (const DictionaryEntry& e : folder.Versions()) {
                       // The name becomes part of a file name below, so it is checked first. An
                       // entry with a bad name or no readable file is left out, and the others are
                       // still generated.
                       if (!DictionaryFolder::IsSafeName(e.name))
                           continue;
                       auto text = folder.Read(DictionaryFolder::FileName(e.name, e.version));
                       if (!text)
                           continue;
                       // With exceptions off, malformed JSON gives a discarded value instead of
                       // throwing, and the entry still goes to the generator. ordered_json keeps
                       // the members in the order of the file.
                       dictionaries.emplace_back(
                           e.name, nlohmann::ordered_json::parse(*text, nullptr, false));
                   }
                   res.set_content(ClassGenerator::Generate(game->gameId, dictionaries),
                                   "text/plain; charset=utf-8");
               }));
}

}  // namespace devserver
