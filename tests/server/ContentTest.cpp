// The content server, publishing and the class generator, over HTTP.
#include <fstream>

#include "ServiceFixture.h"
#include "server/content/DictionaryFolder.h"

namespace testsupport {
namespace {

using nlohmann::json;

// Creates the parent folders first, so a test can name a path in a folder that does not exist yet,
// such as gen/ below. The stream is a temporary that is closed at the end of the statement, so the
// text is on disk before the next line asks the service or a child process to read it.
void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Runs the service on SQLite beside a small dictionary folder. The files are written after the
// service has started, so these tests also rely on it finding dictionaries that appear while it
// runs.
class Content : public ::testing::Test, public ServiceFixture {
protected:
    void SetUp() override {
        StartService(Backend::Sqlite);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without
        // a service; TearDown still runs.
        ASSERT_TRUE(service) << failure;
        dicts = dir / "dicts";
        // Version 2 of "items" lives in items_v2.json, while version 0 of "base" lives in
        // base.json with no suffix. The two entries cover both ways of naming a file.
        Write(dicts / "versions.json",
              R"({"dictionaries":[{"name":"items","version":2},{"name":"base","version":0}]})");
        // The two entries differ on purpose, because the generator must settle on one type per key
        // from all of them: "weight" is 1.5 and then 1, "mixed" is a number and then a string, and
        // "extra" is in the second entry only.
        Write(dicts / "items_v2.json",
              R"({"list":[{"quorvelId":"1","name":"Axe","damage":3,"weight":1.5,
            "big":10000000000,"tags":["tool"],"stats":{"speed":2},"class":"melee","mixed":1},
            {"quorvelId":"2","name":"Bow","damage":2,"weight":1,"mixed":"x","extra":true}]})");
        Write(dicts / "base.json", R"({"list":[]})");
        // Lies one level above the served folder, where the "../" paths of the first test would
        // lead.
        Write(dir / "secret.json", "do not serve");
    }
    void TearDown() override { StopService(); }

    std::filesystem::path dicts;
};

TEST_F(Content, ServesVersionsAndDictionaryFilesUnderBothLayouts) {
    for (const std::string root : {"/entities/", "/dictionaries/"}) {
        auto versions = Get(root + GAME + "/versions.json");
        ASSERT_EQ(Status(versions), 200) << root;
        EXPECT_EQ(BodyJson(versions)["dictionaries"][0]["name"], "items");
        EXPECT_EQ(Status(Get(root + GAME + "/items_v2.json")), 200);
        EXPECT_EQ(BodyJson(Get(root + GAME + "/base.json")), json::parse(R"({"list":[]})"));
    }
    // Each path must give a plain 404. "%2e%2e%2f" decodes to "../", so the parent folder is tried
    // in plain, fully encoded and half encoded form. items_v1.json was never written, although a
    // later version of "items" exists.
    const std::vector<std::string> missing = {
        "/entities/test-game/items_v1.json",        "/entities/unknown/versions.json",
        "/entities/other-game/versions.json",       "/entities/test-game/../secret.json",
        "/entities/test-game/%2e%2e%2fsecret.json", "/entities/test-game/..%2Fsecret.json",
        "/entities/test-game/.publish.lock",        "/entities/test-game/versions.json.tmp"};
    for (const std::string& path : missing)
        EXPECT_EQ(Status(Get(path)), 404) << path;
}

TEST_F(Content, PublishAddsTheNextVersionAndThenTheVersionsFile) {
    Write(dir / "new-items.json", R"({"list":[{"quorvelId":"9"}]})");
    // Works directly on the folder the running service serves, so the requests below show that a
    // publish needs no restart.
    devserver::DictionaryFolder folder(dicts);
    std::string error;
    // Publish returns the version it wrote, one above the listed one: "items" goes from 2 to 3 and
    // "base" from 0 to 1. "recipes" is not listed yet and starts at 1.
    EXPECT_EQ(folder.Publish("items", dir / "new-items.json", error), 3) << error;
    EXPECT_EQ(folder.Publish("recipes", dir / "new-items.json", error), 1) << error;
    EXPECT_EQ(folder.Publish("base", dir / "new-items.json", error), 1) << error;

    auto versions =
        BodyJson(Get(std::string("/entities/") + GAME + "/versions.json"))["dictionaries"];
    // JSON arrays compare in order, so this also requires that known names keep their place and a
    // new name goes to the end.
    EXPECT_EQ(versions, json::parse(R"([{"name":"items","version":3},{"name":"base","version":1},
        {"name":"recipes","version":1}])"));
    EXPECT_EQ(BodyJson(Get(std::string("/entities/") + GAME + "/items_v3.json")),
              json::parse(R"({"list":[{"quorvelId":"9"}]})"));
    EXPECT_EQ(Status(Get(std::string("/entities/") + GAME + "/items_v2.json")),
              200);  // old version stays

    Write(dir / "broken.json", "{not json");
    EXPECT_FALSE(folder.Publish("items", dir / "broken.json", error));
    EXPECT_FALSE(folder.Publish("../escape", dir / "new-items.json", error));
    EXPECT_FALSE(folder.Publish("items", dir / "missing.json", error));
    // The three refused publishes (text that is not JSON, a name that leaves the folder, a source
    // that does not exist) must leave the list as it was: three names, with "items" still at 3.
    EXPECT_EQ(folder.Versions().size(), 3u);
    EXPECT_EQ(folder.Versions()[0].version, 3);
}

TEST_F(Content, PublishCommandExitCodes) {
    // The dictionary folder "d" is relative and not created here. The check for d/one_v1.json
    // below therefore expects it beside games.json, made by the command itself.
    Write(dir / "games.json",
          json{{"games", {{{"game_id", "g"}, {"public_key", "k"}, {"dictionaries", "d"}}}}}.dump());
    Write(dir / "one.json", R"({"list":[]})");
    const std::string bin = QV_DEVSERVER_BINARY;
    const std::string games = (dir / "games.json").string();
    // std::system returns a wait status, not the exit code, so it has to be unpacked. A command
    // ended by a signal gives -1, which matches none of the expected codes.
    auto run = [&](const std::string& args) {
        int rc = std::system((bin + " " + args + " >/dev/null 2>&1").c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    EXPECT_EQ(run("publish --game g --name one --file " + (dir / "one.json").string() +
                  " --games " + games),
              0);
    EXPECT_TRUE(std::filesystem::exists(dir / "d" / "one_v1.json"));
    EXPECT_EQ(run("publish --game nope --name one --file " + (dir / "one.json").string() +
                  " --games " + games),
              1);
    // Code 2 is for a command line that cannot be accepted, here one without --file; code 1 above
    // is for a complete command that names an unknown game. Port 99999 below is over the limit of
    // 65535.
    EXPECT_EQ(run("publish --game g --name one"), 2);
    EXPECT_EQ(run("--bogus"), 2);
    EXPECT_EQ(run("--port 99999"), 2);
    EXPECT_EQ(run("--database mysql://x"), 2);
    EXPECT_EQ(run("--help"), 0);
}

TEST_F(Content, GeneratorAnswersModelsNamedAsDictionariesAndKeys) {
    auto r = Get(std::string("/v1/adminka/generate?game_id=") + GAME + "&public_key=" + KEY +
                 "&version=1");
    ASSERT_EQ(Status(r), 200);
    const std::string& code = r->body;
    EXPECT_NE(code.find("struct items : public BaseModel {\n    static constexpr const char* "
                        "TYPE_NAME = \"items\";"),
              std::string::npos)
        << code;
    EXPECT_NE(code.find("void from_json(const BasicJsonType& j, items& m) {"), std::string::npos);
    EXPECT_NE(code.find("struct base : public BaseModel {"), std::string::npos);
    // The types follow from the values in items_v2.json: 10000000000 is over 2147483647, so "big"
    // needs int64_t, while 3 and 2 fit int32_t. A number and a string under one key leave only
    // nlohmann::json. "class" is a C++ keyword, so the member gets an underscore and the JSON key
    // stays in a comment.
    for (const char* member :
         {"    std::string name;", "    int32_t damage = 0;", "    double weight = 0;",
          "    int64_t big = 0;", "    std::vector<std::string> tags;", "    items_stats stats;",
          "    nlohmann::json mixed;", "    bool extra = false;",
          "    std::string class_;  // JSON key \"class\""})
        EXPECT_NE(code.find(member), std::string::npos) << member << "\n" << code;
    EXPECT_NE(code.find("struct items_stats {\n    int32_t speed = 0;\n};"), std::string::npos)
        << code;
    // The semicolon limits the search to a member declaration; the key may still appear elsewhere
    // in the code.
    EXPECT_EQ(code.find("quorvelId;"), std::string::npos);  // inherited, not repeated
    // items holds items_stats by value, so the nested struct must be defined first. The " :" keeps
    // the second search from matching items_stats.
    EXPECT_LT(code.find("struct items_stats"), code.find("struct items :"));

    // "items" is at dictionary version 2, yet version=2 is refused and version=1 answers, so this
    // parameter does not pick a dictionary version.
    EXPECT_EQ(Status(Get(std::string("/v1/adminka/generate?game_id=") + GAME +
                         "&public_key=" + KEY + "&version=2")),
              400);
    EXPECT_EQ(Status(Get(std::string("/v1/adminka/generate?game_id=") + GAME +
                         "&public_key=" + OTHER_KEY + "&version=1")),
              403);
}

// The generated header compiles against the client's BaseModel and reads
// the dictionary it was made from, identity included.
TEST_F(Content, GeneratedModelsCompileAndReadTheirDictionary) {
    const std::filesystem::path base = std::string(QV_SOURCE_DIR) + "/client/data/BaseModel.h";
    if (!std::filesystem::exists(base))
        GTEST_SKIP() << "client/data/BaseModel.h is not there yet";
    auto r = Get(std::string("/v1/adminka/generate?game_id=") + GAME + "&public_key=" + KEY +
                 "&version=1");
    ASSERT_EQ(Status(r), 200);
    Write(dir / "gen" / "Models.h", r->body);
    // Reads the dictionary into the generated type, then turns the first entry back into JSON to
    // check that "class" and "quorvelId" return under their own keys. Exit code 3 means a value
    // differed.
    Write(dir / "gen" / "main.cpp", R"(
#include <cassert>
#include <fstream>
#include "Models.h"
int main(int, char** argv) {
    nlohmann::json doc = nlohmann::json::parse(std::ifstream(argv[1]));
    std::vector<quorvel::items> items;
    for (const auto& entry : doc["list"]) items.push_back(entry.get<quorvel::items>());
    nlohmann::json back = items[0];
    bool ok = items.size() == 2 && items[0].QuorvelId() == "1" && items[0].name == "Axe" &&
              items[0].damage == 3 && items[0].big == 10000000000 && items[0].stats.speed == 2 &&
              items[0].class_ == "melee" && items[0].mixed == 1 && items[1].mixed == "x" &&
              items[1].extra && !items[0].extra && back["class"] == "melee" &&
              back["quorvelId"] == "1" && std::string(quorvel::items::TYPE_NAME) == "items";
    return ok ? 0 : 3;
}
)");
    const std::string exe = (dir / "gen" / "models").string();
    // -Werror makes any warning in the generated header fail the test. The compiler's messages go
    // to a file, which is read back only when the build fails.
    const std::string compile = std::string(QV_CXX_COMPILER) +
                                " -std=c++20 -Wall -Wextra -Werror -I" + QV_SOURCE_DIR + " -o " +
                                exe + " " + (dir / "gen" / "main.cpp").string() + " 2>" +
                                (dir / "gen" / "errors.txt").string();
    ASSERT_EQ(std::system(compile.c_str()), 0) << [&] {
        std::ifstream in(dir / "gen" / "errors.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }() << r->body;
    EXPECT_EQ(std::system((exe + " " + (dicts / "items_v2.json").string()).c_str()), 0);
}

}  // namespace
}  // namespace testsupport
