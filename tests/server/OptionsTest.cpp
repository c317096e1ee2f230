// Command line and games file parsing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "server/GameRegistry.h"
#include "server/Options.h"

namespace {

using devserver::Options;

// Each row is a command line and the mode it must lead to. A bad line is reported through the mode
// and an error text, so ParseOptions must not throw on any of them.
TEST(Options, Table) {
    struct Case {
        std::vector<std::string> args;
        Options::Mode mode;
    };
    // The rows fix these rules: a port fits in 16 bits, so 70000 is refused; a database is a URL
    // and not a file path; the publish options need the word publish, all three of them, and no
    // server option beside them. Read threads must leave at least one of the threads for other
    // work: 1 of 2 passes, while 1 of 1 and 8 of 8 do not. Zero read threads is a valid choice.
    const std::vector<Case> cases = {
        {{}, Options::Mode::Serve},
        {{"--host", "0.0.0.0", "--port", "0", "--data", "d", "--games", "g.json"},
         Options::Mode::Serve},
        {{"--database", "postgresql://u@127.0.0.1/db"}, Options::Mode::Serve},
        {{"--help"}, Options::Mode::Help},
        {{"publish", "--game", "g", "--name", "n", "--file", "f"}, Options::Mode::Publish},
        {{"--port"}, Options::Mode::Invalid},
        {{"--port", "http"}, Options::Mode::Invalid},
        {{"--port", "70000"}, Options::Mode::Invalid},
        {{"--database", "/tmp/x.db"}, Options::Mode::Invalid},
        {{"--game", "g"}, Options::Mode::Invalid},
        {{"publish", "--game", "g", "--name", "n"}, Options::Mode::Invalid},
        {{"publish", "--port", "1", "--game", "g", "--name", "n", "--file", "f"},
         Options::Mode::Invalid},
        {{"--data", ""}, Options::Mode::Invalid},
        {{"serve"}, Options::Mode::Invalid},
        {{"--read-threads", "0"}, Options::Mode::Serve},
        {{"--read-threads", "-1"}, Options::Mode::Invalid},
        {{"--read-threads", "many"}, Options::Mode::Invalid},
        {{"--read-threads", "257"}, Options::Mode::Invalid},
        {{"--read-threads", "8"}, Options::Mode::Invalid},  // all of the default 8
        {{"--threads", "2", "--read-threads", "1"}, Options::Mode::Serve},
        {{"--threads", "1", "--read-threads", "1"}, Options::Mode::Invalid},
        {{"--read-nice", "0"}, Options::Mode::Serve},
        {{"--read-nice", "20"}, Options::Mode::Invalid},
        {{"--read-nice", "-1"}, Options::Mode::Invalid},
    };
    // The modes are compared as ints so that a mismatch prints as numbers, and the joined
    // arguments name the row that failed.
    for (const Case& c : cases) {
        Options o = devserver::ParseOptions(c.args);
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        EXPECT_EQ(static_cast<int>(o.mode), static_cast<int>(c.mode)) << joined << o.error;
        // A refusal without a reason would leave the user guessing, so an error text is required
        // whenever the mode is Invalid.
        if (c.mode == Options::Mode::Invalid) {
            EXPECT_FALSE(o.error.empty()) << joined;
        }
    }
    // An empty command line gives the defaults, which the checks below pin down. A changed default
    // has to be changed here as well.
    Options o = devserver::ParseOptions({});
    EXPECT_EQ(o.host, "127.0.0.1");  // loopback unless told otherwise
    EXPECT_EQ(o.port, 8787);
    // Just the file name is compared; the directory it lies in is left open.
    EXPECT_EQ(o.games.filename(), "games.json");
    // The value -1 stands for "not given". It cannot be mixed up with a user's choice, because the
    // table above refuses -1 on the command line.
    EXPECT_EQ(o.readThreads, -1);  // the service's own share of --threads
    EXPECT_EQ(devserver::ParseOptions({"--read-threads", "3"}).readThreads, 3);
    // On Linux 19 is the lowest priority a thread can have, which is why the table refuses 20.
    EXPECT_EQ(o.readNice, 19);
    EXPECT_EQ(devserver::ParseOptions({"--read-nice", "5"}).readNice, 5);
}

// Each option gets a value that differs from its neighbours in unit or amount, so a value stored
// in the wrong field shows up.
TEST(Options, LimitsTakeTimesAndSizesWithTheirUnits) {
    Options o = devserver::ParseOptions({"--token-lifetime", "12h", "--session-lifetime", "90m",
                                         "--chat-retention", "30d", "--hash-memory", "64MiB",
                                         "--picture-quota", "512KiB", "--database-max-size", "1GiB",
                                         "--tokens-per-player", "3"});
    ASSERT_EQ(static_cast<int>(o.mode), static_cast<int>(Options::Mode::Serve)) << o.error;
    // Durations of different units compare by length, so these checks hold whatever unit the field
    // itself counts in.
    EXPECT_EQ(o.limits.tokenLifetime, std::chrono::hours(12));
    EXPECT_EQ(o.limits.sessionLifetime, std::chrono::minutes(90));
    EXPECT_EQ(o.limits.chatRetention, std::chrono::hours(24 * 30));
    // The shifts are done in size_t. MiB is 2 to the power of 20, so 64MiB is 67108864 bytes, and
    // 512KiB below is 524288.
    EXPECT_EQ(o.limits.hashMemoryBytes, size_t{64} << 20);
    EXPECT_EQ(o.limits.picturesPerPlayerBytes, size_t{512} << 10);
    EXPECT_EQ(o.limits.databaseMaxBytes, size_t{1} << 30);
    EXPECT_EQ(o.limits.liveTokensPerPlayer, 3u);
    // Refused are zero and negative amounts, a unit that is not known such as w for weeks, the
    // decimal MB where MiB is meant to be written out, and a unit without a number.
    const std::vector<std::vector<std::string>> bad = {
        {"--token-lifetime", "0"},   {"--token-lifetime", "-5s"}, {"--chat-retention", "3w"},
        {"--hash-memory", "0"},      {"--picture-quota", "8MB"},  {"--tokens-per-player", "0"},
        {"--session-lifetime", "h"},
    };
    for (const auto& args : bad)
        EXPECT_EQ(static_cast<int>(devserver::ParseOptions(args).mode),
                  static_cast<int>(Options::Mode::Invalid))
            << args[0] << " " << args[1];
    // Every limit is told in --help with its default.
    for (const char* option : {"--hash-memory", "--token-lifetime", "--session-lifetime",
                               "--tokens-per-player", "--chat-retention", "--picture-quota",
                               "--database-max-size"})
        EXPECT_NE(devserver::Usage().find(option), std::string::npos) << option;
}

// The same document is read twice, first with the variables unset and then with them set. The
// first half therefore relies on the environment not holding these two names already.
TEST(GameRegistry, SecretsComeFromTheEnvironmentWhenSet) {
    // A secret written as an object names a variable and the text to use when that variable is not
    // set. The dictionaries path is relative, and the base passed to FromJson is put before it:
    // "/base" and "d" give "/base/d".
    const auto doc =
        nlohmann::json::parse(R"({"games":[{"game_id":"g","public_key":"k","dictionaries":"d",
        "portal_secret":{"env":"QV_TEST_PORTAL","default":"fallback"},
        "accounts":[{"name":"demo","password":{"env":"QV_TEST_PASSWORD","default":"pw"}}]}]})");
    std::string error;
    auto registry = devserver::GameRegistry::FromJson(doc, "/base", error);
    ASSERT_TRUE(registry) << error;
    // Check wants the id and the key to fit together; the right id with a wrong key gives null, as
    // tested a few lines on.
    const devserver::Game* game = registry->Check("g", "k");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->portalSecret, "fallback");
    EXPECT_EQ(game->accounts.at(0).password, "pw");
    EXPECT_EQ(game->dictionaries, "/base/d");
    EXPECT_EQ(registry->Check("g", "wrong"), nullptr);

    ::setenv("QV_TEST_PORTAL", "from-env", 1);
    ::setenv("QV_TEST_PASSWORD", "env-pw", 1);
    // Variables are looked up while the document is read, so new values take a new registry. The
    // old one is replaced here, and the lines below look the game up again instead of using the
    // earlier pointer.
    registry = devserver::GameRegistry::FromJson(doc, "/base", error);
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->Find("g")->portalSecret, "from-env");
    EXPECT_EQ(registry->Find("g")->accounts.at(0).password, "env-pw");

    // One bad entry fails the whole document: no list of games, a game without a public key, an
    // entry that is no object, and an id used twice even though the keys differ.
    for (const char* bad :
         {R"({})", R"({"games":[{"game_id":"g"}]})", R"({"games":[1]})",
          R"({"games":[{"game_id":"g","public_key":"k"},{"game_id":"g","public_key":"k2"}]})"})
        EXPECT_FALSE(devserver::GameRegistry::FromJson(nlohmann::json::parse(bad), "/", error))
            << bad;
}

// This reads the real file, so an edit to its ids, keys, names or the order of its boards and
// accounts must be matched here.
TEST(GameRegistry, TheBuiltInGamesFileRegistersTheDemoGames) {
    std::string error;
    auto registry = devserver::GameRegistry::Load(devserver::DefaultGamesFile(), error);
    ASSERT_TRUE(registry) << error;
    const devserver::Game* demo =
        registry->Check("314ee562-5aa2-44ae-941c-04bd2c2e3c15", "Swpq0zPrxcwgUIp3v7gw");
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->name, "Defusal demo");
    // The list must be known to have an entry before the first one is read; an ASSERT stops the
    // test where an EXPECT would go on to index an empty list.
    ASSERT_FALSE(demo->leaderboards.empty());
    EXPECT_EQ(demo->leaderboards[0].id, "a156e1ac-3f20-44a6-830e-6a3d08f5df8f");
    EXPECT_EQ(demo->leaderboards[0].name, "High scores");
    const devserver::Game* examples =
        registry->Check("31cdb8e8-1381-46f5-8269-2d9297b2635c", "Mu5DKHJJTX9Pezl7P1Rv");
    ASSERT_NE(examples, nullptr);
    EXPECT_EQ(examples->name, "Quorvel examples");
    ASSERT_FALSE(examples->accounts.empty());
    EXPECT_EQ(examples->accounts[0].name, "demo");
    // The path must lead to a file on disk, not just be well formed.
    EXPECT_TRUE(std::filesystem::exists(examples->dictionaries / "versions.json"));
    // Ids and keys as a real service issues them.
    for (const auto& [id, game] : registry->Games()) {
        EXPECT_TRUE(devserver::GameRegistry::IsUuid(id)) << id;
        EXPECT_TRUE(devserver::GameRegistry::IsPublicKey(game.publicKey)) << game.publicKey;
        // Boards are held to the same form of id as the games they belong to.
        for (const devserver::Leaderboard& board : game.leaderboards)
            EXPECT_TRUE(devserver::GameRegistry::IsUuid(board.id)) << board.id;
    }
}

// No text in the table is both a UUID and a key, so swapping the two checks would be noticed.
TEST(GameRegistry, TellsUuidsAndPublicKeysFromOtherTexts) {
    struct Case {
        const char* text;
        bool uuid;
        bool key;
    };
    // A UUID may be in either case but needs its full length, hyphens in their places and hex
    // digits elsewhere, so a final g fails. A key is exactly 20 characters of letters, digits, +
    // and /: 19 are too few, and = or - spoils it even at the right length. The empty text is
    // neither.
    for (const Case& c : std::vector<Case>{{"314ee562-5aa2-44ae-941c-04bd2c2e3c15", true, false},
                                           {"314EE562-5AA2-44AE-941C-04BD2C2E3C15", true, false},
                                           {"314ee562-5aa2-44ae-941c-04bd2c2e3c1", false, false},
                                           {"314ee562x5aa2-44ae-941c-04bd2c2e3c15", false, false},
                                           {"314ee562-5aa2-44ae-941c-04bd2c2e3c1g", false, false},
                                           {"Swpq0zPrxcwgUIp3v7gw", false, true},
                                           {"ab+/0123456789ABCDEF", false, true},
                                           {"Swpq0zPrxcwgUIp3v7g", false, false},
                                           {"Swpq0zPrxcwgUIp3v7g=", false, false},
                                           {"Swpq0zPrxcwgUIp3v7g-", false, false},
                                           {"defusal-demo", false, false},
                                           {"", false, false}}) {
        // Both checks run on every row, so each text also shows what the other check must turn
        // down.
        EXPECT_EQ(devserver::GameRegistry::IsUuid(c.text), c.uuid) << c.text;
        EXPECT_EQ(devserver::GameRegistry::IsPublicKey(c.text), c.key) << c.text;
    }
}

}  // namespace
