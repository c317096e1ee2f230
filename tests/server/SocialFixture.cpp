// The in-process service of the social API tests.
#include "SocialFixture.h"

namespace testsupport {

using nlohmann::json;

// Turns the test games into the service's configuration and starts it on the chosen back end. The
// tests' expectations rest on these values: channel names, avatar ids and report intervals are
// repeated in the test cases.
void SocialService::Start(bool postgres) {
    const json achievements = {
        {{"ach_id", "1"}, {"name", "First defuse"}, {"description", "Defuse a bomb"}, {"type", "single"},
         {"points", 10}, {"scores_to_complete", 1}},
        {{"ach_id", "2"}, {"name", "Steady hands"}, {"description", "Defuse ten bombs"}, {"type", "incremental"},
         {"points", 50}, {"scores_to_complete", 10}},
        {{"ach_id", "3"}, {"name", "Secret"}, {"description", "Not yet"}, {"type", "single"}, {"points", 5},
         {"scores_to_complete", 1}, {"published", false}}};
    // The JSON library reads a brace list as an object when each element is a pair starting with a
    // string, and as an array otherwise, so the extra braces around the games and avatars matter.
    // The interval of 3600000 ms is one hour, so a second report in the same test falls inside it.
    const json games = {
        {"games",
         {{{"game_id", SOCIAL_GAME},
           {"public_key", SOCIAL_KEY},
           {"leaderboards", {{{"id", "highscores"}, {"name", "High scores"}}, {{"id", "weekly"}, {"name", "This week"}}}},
           {"achievements", achievements},
           {"page",
            {{"report_interval_ms", 0},
             {"channels", {"general", "help"}},
             // Two of the game's own; an id among the defaults and one past the range are dropped.
             {"avatars",
              {{{"id", 101}, {"name", "Bomb"}},
               {{"id", 102}, {"name", "Dynamite"}},
               {{"id", 5}, {"name", "Shadow"}},
               {{"id", 1000}, {"name", "Too far"}}}}}}},
          {{"game_id", THROTTLED_GAME},
           {"public_key", THROTTLED_KEY},
           {"leaderboards", {{{"id", "highscores"}, {"name", "High scores"}}}},
           {"page", {{"report_interval_ms", 3600000}}}}}}};
    StartService(postgres ? Backend::Postgres : Backend::Sqlite, games, 6);
    if (client) client->set_read_timeout(30);
}

namespace {

// No answer at all gives status 0 and a null body, so a status check fails instead of an empty
// result being dereferenced. Parsing does not throw: a body that is not JSON is kept as a JSON
// string.
PageAnswer Read(const httplib::Result& r) {
    if (!r) return {};
    json body = json::parse(r->body, nullptr, false);
    return {r->status, body.is_discarded() ? json(r->body) : body};
}

// An empty token sends no header at all, which is how the tests make a request without a session.
httplib::Headers Bearer(const std::string& token) {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return headers;
}

}  // namespace

std::string SocialService::Guest(const std::string& device, const std::string& name, const std::string& game,
                                 const std::string& key) {
    PageAnswer a = Post("/page/auth/guest",
                        {{"game_id", game}, {"public_key", key}, {"device_id", device}, {"display_name", name}});
    return a.status == 200 ? a.body.value("token", "") : "";
}

PageAnswer SocialService::Post(const std::string& path, const json& body, const std::string& token) {
    return Read(client->Post(path.c_str(), Bearer(token), body.dump(), "application/json"));
}

PageAnswer SocialService::Get(const std::string& path, const std::string& token) {
    return Read(client->Get(path.c_str(), Bearer(token)));
}

std::string SocialService::IdOf(const std::string& token) { return Get("/page/me", token).body.value("quorvel_id", ""); }

// The parameter is true for PostgreSQL and false for SQLite, the same mapping SocialBackendName
// uses.
void SocialTest::SetUp() {
    Start(GetParam());
    RequireService(*this);
}

std::string SocialBackendName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Postgres" : "Sqlite";
}

}  // namespace testsupport
