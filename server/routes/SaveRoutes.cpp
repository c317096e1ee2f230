// Saves with versions. POST writes one value under the "data-version" rule
// and answers {"version":N}; GET answers [{"key","version","value"}].
#include "server/http/Http.h"
#include "server/routes/RouteGroups.h"

namespace devserver {
namespace {

using nlohmann::json;

}  // namespace

// Registers the two handlers for stored values. Both resolve the game first and the player second,
// and use the player id from Authorise, so neither takes it from the body or the query directly.
// POST then checks its fields and the version header one by one, answering the first failure with
// its own code, before it hands the text to Store. GET turns the rows from Load into a JSON array.
// Both lambdas hold ctx by reference, so ctx must outlive the server.
void RegisterSaveRoutes(http::Router& server, ServiceContext& ctx) {
    server.Post(
        "/v1/saves", http::Guard([&ctx](const httplib::Request& req, httplib::Response& res) {
            auto body = http::ParseObject(req, res);
            if (!body)
                return;
            bool failed = false;
            // Only `failed` ends the request here; a null game with `failed` false goes on to
            // Authorise. GET below stops on the null pointer instead.
            const Game* game = http::IdentifyGame(req, res, ctx, &*body, false, failed);
            if (failed)
                return;
            auto who = http::Authorise(req, res, ctx, game);
            if (!who)
                return;

            auto collection = body->find("collection");
            auto key = body->find("key");
            auto value = body->find("value");
            // The type test must come before get_ref, which throws on a value that is not a
            // string.
            if (collection == body->end() || !collection->is_string() ||
                collection->get_ref<const std::string&>().empty())
                return http::Fail(res, 400, "CollectionRequired");
            if (key == body->end() || !key->is_string())
                return http::Fail(res, 400, "KeyRequired");
            // Only an absent value is refused. A JSON null counts as present and is stored as the
            // text null; the string "5" and the number 5 both become the text 5.
            if (value == body->end())
                return http::Fail(res, 400, "ValueRequired");
            if (!req.has_header("data-version"))
                return http::Fail(res, 400, "DataVersionRequired");
            auto version = http::ParseInt(req.get_header_value("data-version"));
            if (!version || *version < Saves::ANY_VERSION)
                return http::Fail(res, 400, "BadDataVersion");

            // Values come back as text: a string as itself, anything
            // else as its JSON form.
            const std::string text =
                value->is_string() ? value->get<std::string>()
                                   : value->dump(-1, ' ', false, json::error_handler_t::replace);
            auto stored = ctx.saves.Store(who->playerId, collection->get<std::string>(),
                                          key->get<std::string>(), text, *version);
            // An empty result is a refused version; on success the answer carries the version
            // Store returned.
            if (!stored)
                return http::Fail(res, 409, "StorageRejectedVersion");
            http::SendJson(res, json{{"version", *stored}});
        }));

    server.Get(
        "/v1/saves", http::Guard([&ctx](const httplib::Request& req, httplib::Response& res) {
            bool failed = false;
            const Game* game = http::IdentifyGame(req, res, ctx, nullptr, true, failed);
            if (!game)
                return;
            auto who = http::Authorise(req, res, ctx, game);
            if (!who)
                return;
            const std::string collection = req.get_param_value("collection");
            if (collection.empty())
                return http::Fail(res, 400, "CollectionRequired");
            if (http::HasNul(collection) || http::HasNul(req.get_param_value("key")))
                return http::Fail(res, 400, "NulCharacter");
            // A missing key and an empty one both leave this unset, so Load gets no key to narrow
            // the collection by.
            std::optional<std::string> key;
            if (req.has_param("key") && !req.get_param_value("key").empty())
                key = req.get_param_value("key");
            // Starts as an array so that no rows answer [] and not null.
            json out = json::array();
            for (const SavedValue& v : ctx.saves.Load(who->playerId, collection, key))
                out.push_back(json{{"key", v.key}, {"version", v.version}, {"value", v.value}});
            http::SendJson(res, out);
        }));
}

}  // namespace devserver
