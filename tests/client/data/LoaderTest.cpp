// The dictionary loader against a content server on 127.0.0.1: which
// dictionaries are fetched, the retries and their log lines, the
// all-or-nothing write, the built-in fallback and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "quorvel/client/data/FileHelper.h"
#include "quorvel/client/data/Loader.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/DataFolder.h"
#include "quorvel/engine/store/Resources.h"
#include "tests/client/data/ContentServer.h"

using namespace quorvel;
using quorvel::engine::LogCapture;
using quorvel::engine::LogLevel;

namespace {

// Runs a Loader as a task on a host object and compares what it asked the server for with what it
// left on disk. A load fetches the remote versions list, compares it with the local one, downloads
// the dictionaries whose versions differ, and replaces the local files with the versions file
// last. The tests prepare both sides first, run the load to its end, and then check request paths,
// files, log lines and GetDictionary. A load also completes when its update fails, so completion
// alone proves nothing about the files.
class LoaderTest : public testsupport::ContentTest {
protected:
    /// Runs one load of `loader` to its end; false when it never completed.
    bool Run(Loader& loader) {
        bool completed = false;
        // Made once and then reused, because some tests run several loads one after the other.
        host = host ? host : quorvel::engine::GameObject::Create("loader host");
        host->StartTask(loader.Load([&] { completed = true; },
                                    [&](const std::string& label, float f) { progress.emplace_back(label, f); }));
        // The load moves on only while frames run, so this drives the loop until the completion
        // callback has been heard.
        return RunUntil([&] { return completed; });
    }
    static std::optional<std::string> Local(const std::string& name) { return FileHelper::LoadFromFile(name); }

    quorvel::engine::GameObject* host = nullptr;
    // Collects the label and fraction of each progress report, across all the loads of one test.
    std::vector<std::pair<std::string, float>> progress;
};

TEST_F(LoaderTest, FetchesOnlyTheChangedDictionaryAndWritesTheVersionsFileAfterIt) {
    // Local names are the game id, an underscore and the dictionary's name. Items has version 3 on
    // both sides and is left alone; recipes is missing from this list and so counts as changed.
    FileHelper::SaveToFile("g1_versions", R"({"dictionaries":[{"name":"items","version":3}]})");
    FileHelper::SaveToFile("g1_items", "old items");
    const std::string remote = R"({"dictionaries": [{"name": "items", "version": 3}, {"name": "recipes", "version": 1}]})";
    cdn.Put("/entities/g1/versions.json", remote);
    cdn.Put("/entities/g1/recipes_v1.json", R"({"list":[{"quorvelId":"239"}]})");

    Loader loader("g1", "k1", false, false);
    EXPECT_EQ(loader.DOWNLOAD_URL, cdn.Url() + "/entities/g1/");
    ASSERT_TRUE(Run(loader));

    EXPECT_EQ(cdn.Paths(), (std::vector<std::string>{"/entities/g1/versions.json", "/entities/g1/recipes_v1.json"}));
    EXPECT_EQ(Local("g1_versions"), remote);
    EXPECT_EQ(Local("g1_recipes"), R"({"list":[{"quorvelId":"239"}]})");
    // Not downloaded in this run, so the text comes from the local file written above.
    EXPECT_EQ(loader.GetDictionary("items"), "old items");
    EXPECT_EQ(loader.GetDictionary("recipes"), R"({"list":[{"quorvelId":"239"}]})");
    // The versions file reports 0; after that each dictionary reports its share, here 1 of 1.
    EXPECT_EQ(progress, (std::vector<std::pair<std::string, float>>{{"versions", 0.0f}, {"recipes", 1.0f}}));
    EXPECT_EQ(loader.State(), LoadingState::Loaded);
    EXPECT_TRUE(std::filesystem::exists(FileHelper::GetPathForFile("g1_recipes")));
}

TEST_F(LoaderTest, AnyVersionDifferenceIsFetchedAndVersionZeroHasNoSuffix) {
    // Versions are compared for being different, not for being newer: a goes from 5 back to 4 and
    // is fetched. The version of b is 0 on both sides and is skipped, while c is unknown locally
    // and is fetched although its version is 0.
    FileHelper::SaveToFile("g1_versions", R"({"dictionaries":[{"name":"a","version":5},{"name":"b","version":0}]})");
    cdn.Put("/entities/g1/versions.json",
            R"({"dictionaries":[{"name":"a","version":4},{"name":"c","version":0},{"name":"b","version":0}]})");
    cdn.Put("/entities/g1/a_v4.json", "A4");
    cdn.Put("/entities/g1/c.json", "C0");
    Loader loader("g1", "k1", false, false);
    ASSERT_TRUE(Run(loader));
    EXPECT_EQ(cdn.Paths(), (std::vector<std::string>{"/entities/g1/versions.json", "/entities/g1/a_v4.json",
                                                     "/entities/g1/c.json"}));
    EXPECT_EQ(Local("g1_a"), "A4");
    EXPECT_EQ(Local("g1_c"), "C0");
    ASSERT_EQ(progress.size(), 3u);
    // Two dictionaries are to be fetched, so the reports after the versions file are 1/2 and 2/2.
    EXPECT_FLOAT_EQ(progress[1].second, 0.5f);
    EXPECT_FLOAT_EQ(progress[2].second, 1.0f);
}

TEST_F(LoaderTest, AMissingDictionaryIsTriedThreeTimesAndNothingIsWritten) {
    const std::string oldVersions = R"({"dictionaries":[{"name":"items","version":1}]})";
    FileHelper::SaveToFile("g1_versions", oldVersions);
    FileHelper::SaveToFile("g1_items", "old items");
    cdn.Put("/entities/g1/versions.json",
            R"({"dictionaries":[{"name":"items","version":2},{"name":"recipes","version":1}]})");
    // Items can be downloaded, but recipes has no file on the server, so the finished download of
    // items must be dropped as well.
    cdn.Put("/entities/g1/items_v2.json", "new items");
    LogCapture log;
    Loader loader("g1", "k1", false, false);
    ASSERT_TRUE(Run(loader));

    // The number in brackets is the count of attempts left: 2 after the first failure and 1 after
    // the second. The third failure gives the final message instead.
    EXPECT_EQ(log.Texts(LogLevel::Info), (std::vector<std::string>{"Failed to load dictionary: recipes. Retrying... (2)",
                                                                  "Failed to load dictionary: recipes. Retrying... (1)"}));
    EXPECT_TRUE(log.Has("No dictionary: recipes_v1. Please check your internet connection."));
    EXPECT_TRUE(log.Has("req.error: HTTP/1.1 404 Not Found")) << "each failed download logs its error";
    EXPECT_EQ(cdn.Paths().size(), 5u);  // versions, items, recipes three times
    EXPECT_EQ(Local("g1_items"), "old items");
    // Keeping the old list matters: the next run still sees items as 1 against 2 and tries again.
    EXPECT_EQ(Local("g1_versions"), oldVersions);
    EXPECT_FALSE(Local("g1_recipes"));
    EXPECT_EQ(loader.GetDictionary("items"), "old items");
}

TEST_F(LoaderTest, GivesNothingWhileLoadingAndThenTheBuiltInCopyWhenOffline) {
    // No server listens on this port, so the versions file cannot be fetched.
    quorvel::engine::Settings::Set("cdn_url", "http://127.0.0.1:" + std::to_string(testsupport::LoopbackServer::ClosedPort()));
    Loader loader("314ee562-5aa2-44ae-941c-04bd2c2e3c15", "k", false, false);
    bool completed = false;
    host = quorvel::engine::GameObject::Create("host");
    host->StartTask(loader.Load([&] { completed = true; }));
    // Starting the task already runs it up to its first wait, so the state changes before any
    // frame.
    EXPECT_EQ(loader.State(), LoadingState::Loading);
    // While a load is running no text is given out, not even the built-in copy that is returned
    // further down.
    EXPECT_FALSE(loader.GetDictionary("bombs"));
    ASSERT_TRUE(RunUntil([&] { return completed; }));

    auto builtIn = quorvel::engine::Resources::Read("dictionaries/314ee562-5aa2-44ae-941c-04bd2c2e3c15_bombs_v2.json");
    ASSERT_TRUE(builtIn) << "the demo game ships its dictionaries";
    EXPECT_EQ(loader.GetDictionary("bombs"), builtIn);
    EXPECT_FALSE(loader.GetDictionary("no-such-dictionary"));
    // The built-in copy is only read; falling back to it does not create a local versions file.
    EXPECT_FALSE(Local("314ee562-5aa2-44ae-941c-04bd2c2e3c15_versions"));

    // An empty local copy does not hide the built-in one.
    FileHelper::SaveToFile("314ee562-5aa2-44ae-941c-04bd2c2e3c15_bombs", "");
    EXPECT_EQ(loader.GetDictionary("bombs"), builtIn);
    FileHelper::SaveToFile("314ee562-5aa2-44ae-941c-04bd2c2e3c15_bombs", "local");
    // A local copy with text in it is preferred to the built-in one.
    EXPECT_EQ(loader.GetDictionary("bombs"), "local");
}

TEST_F(LoaderTest, VersionsTextsThatAreEmptyOrNotJsonEndTheUpdateAndTheRunStillCompletes) {
    struct Case {
        const char* remote;
        const char* local;  // none when null
        const char* logged;
    };
    // The empty body counts as a failed download and is repeated, while the broken text did arrive
    // and fails only when it is parsed.
    const Case cases[] = {
        {"", nullptr, nullptr},
        {"{not json", nullptr, "The versions file of the content server is not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        quorvel::engine::DataFolder::Delete("g1_versions_v2");
        if (c.local) FileHelper::SaveToFile("g1_versions", c.local);
        cdn.Put("/entities/g1/versions.json", c.remote);
        cdn.Put("/entities/g1/a_v1.json", "A1");
        LogCapture log;
        Loader loader("g1", "k1", false, false);
        // The server keeps its list of requests over all the rounds, so each round counts from
        // where it began.
        const size_t before = cdn.Paths().size();
        ASSERT_TRUE(Run(loader));
        // Loaded means that the run is over, not that the update succeeded.
        EXPECT_EQ(loader.State(), LoadingState::Loaded);
        EXPECT_FALSE(Local("g1_a"));
        const size_t fetched = cdn.Paths().size() - before;
        // An empty body is asked again twice; the others fetch the versions once.
        EXPECT_EQ(fetched, std::string(c.remote).empty() ? 3u : 1u);
        if (c.logged) {
            EXPECT_TRUE(log.Has(c.logged));
        }
        // An unusable answer must not be stored. A missing file is read as an empty text here,
        // which makes the two comparable.
        EXPECT_EQ(Local("g1_versions").value_or(""), c.local ? c.local : "");
    }
}

TEST_F(LoaderTest, ALocalVersionsFileThatDoesNotReadIsHealedByTheNextUpdate) {
    // Three kinds of damage: plain words, JSON that is cut off, and bytes that cannot occur in
    // UTF-8. None of them may stop the update.
    for (const char* local : {"garbage", "{\"dictionaries\":[", "\xff\xfe"}) {
        SCOPED_TRACE(local);
        quorvel::engine::DataFolder::Delete("g1_a");
        FileHelper::SaveToFile("g1_versions", local);
        const std::string remote = R"({"dictionaries":[{"name":"a","version":1}]})";
        cdn.Put("/entities/g1/versions.json", remote);
        cdn.Put("/entities/g1/a_v1.json", "A1");
        LogCapture log;
        Loader loader("g1", "k1", false, false);
        ASSERT_TRUE(Run(loader));
        EXPECT_TRUE(log.Contains("The local versions file g1_versions is not valid JSON"));
        // Read as absent: everything is fetched and the versions file is whole again.
        EXPECT_EQ(Local("g1_a").value_or(""), "A1");
        EXPECT_EQ(Local("g1_versions").value_or(""), remote);
    }
}

TEST_F(LoaderTest, DictionaryNamesArePercentEncodedInTheirAddress) {
    // In a raw address the question mark would begin a query, the hash a fragment and the percent
    // sign an escape, so the server would see a different path.
    const std::string remote = R"({"dictionaries":[{"name":"big bombs?x=1#y","version":2},{"name":"100%","version":0}]})";
    cdn.Put("/entities/g1/versions.json", remote);
    cdn.Put("/entities/g1/big bombs?x=1#y_v2.json", "B2");  // the server reads the decoded path
    // Version 0 adds no suffix, so the percent sign is followed directly by the extension.
    cdn.Put("/entities/g1/100%.json", "P0");
    Loader loader("g1", "k1", false, false);
    ASSERT_TRUE(Run(loader));
    EXPECT_EQ(loader.GetDictionary("big bombs?x=1#y").value_or(""), "B2");
    EXPECT_EQ(loader.GetDictionary("100%").value_or(""), "P0");
}

TEST_F(LoaderTest, NamesThatAreNotPlainFileNamesFailTheUpdate) {
    // A name becomes part of a file name, so separators, double dots, an empty name and a nul
    // character are refused. The last entry gives its length of 5, because a string made from the
    // bare literal would end at the nul.
    for (std::string name : {std::string("../evil"), std::string("a/b"), std::string("a\\b"), std::string(""),
                             std::string("x..y"), std::string("nul\0x", 5)}) {
        SCOPED_TRACE(name);
        // The good name stands first on purpose. It is not downloaded either, which shows that the
        // whole list is checked before the first dictionary is requested.
        nlohmann::json versions = {{"dictionaries", {{{"name", "fine"}, {"version", 1}}, {{"name", name}, {"version", 1}}}}};
        cdn.Put("/entities/g1/versions.json", versions.dump());
        cdn.Put("/entities/g1/fine_v1.json", "F");
        LogCapture log;
        Loader loader("g1", "k1", false, false);
        const size_t before = cdn.Paths().size();
        ASSERT_TRUE(Run(loader));
        EXPECT_EQ(cdn.Paths().size() - before, 1u) << "nothing fetched after the versions file";
        EXPECT_TRUE(log.Contains("Refused dictionary name"));
        EXPECT_FALSE(Local("g1_fine"));
        EXPECT_FALSE(Local("g1_versions"));
    }
    // Looks beside the data folder too, since a file written outside it would not show up through
    // Local.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dataDir).parent_path() / "evil_v2"));
    // Letters, digits, a hyphen, an underscore and a single dot are all allowed in a name.
    EXPECT_TRUE(Loader::IsPlainName("items-2_b.c"));
}

TEST_F(LoaderTest, EmptyAnswersAreRepeatedWithinTheAttemptsAndABodyWithAnErrorStatusIsAccepted) {
    cdn.Put("/entities/g1/versions.json",
            R"({"dictionaries":[{"name":"odd","version":1},{"name":"empty","version":1}]})");
    // A 500 with a body is taken as the answer on the first request, unlike the 404 of a missing
    // file, which has a body too.
    cdn.Put("/entities/g1/odd_v1.json", "served with 500", 500);
    // Without a body there is nothing to take, so this one uses up its three attempts and fails
    // the update.
    cdn.Put("/entities/g1/empty_v1.json", "", 503);
    LogCapture log;
    Loader loader("g1", "k1", false, false);
    ASSERT_TRUE(Run(loader));
    auto paths = cdn.Paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/entities/g1/odd_v1.json"), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/entities/g1/empty_v1.json"), 3);
    EXPECT_TRUE(log.Has("Error when loading dictionary empty v = 1"));
    EXPECT_FALSE(Local("g1_odd")) << "all or nothing";

    // The new list no longer names the empty dictionary, so the update can finish. The other file
    // is still served with status 500 and is now written.
    cdn.Put("/entities/g1/versions.json", R"({"dictionaries":[{"name":"odd","version":1}]})");
    Loader again("g1", "k1", false, false);
    ASSERT_TRUE(Run(again));
    EXPECT_EQ(Local("g1_odd"), "served with 500");
}

TEST_F(LoaderTest, AFailedWriteLeavesTheOldFilesAndTheOldVersionsFile) {
    const std::string oldVersions = R"({"dictionaries":[{"name":"a","version":1},{"name":"b","version":1}]})";
    FileHelper::SaveToFile("g1_versions", oldVersions);
    FileHelper::SaveToFile("g1_a", "old a");
    FileHelper::SaveToFile("g1_b", "old b");
    cdn.Put("/entities/g1/versions.json", R"({"dictionaries":[{"name":"a","version":2},{"name":"b","version":2}]})");
    cdn.Put("/entities/g1/a_v2.json", "new a");
    cdn.Put("/entities/g1/b_v2.json", "new b");
    // Something in the way of b's new file.
    std::filesystem::create_directories(FileHelper::GetPathForFile("g1_b") + ".update/blocker");
    LogCapture log;
    Loader loader("g1", "k1", false, false);
    ASSERT_TRUE(Run(loader));
    // The new text of a could be written without trouble, yet a stays old. New texts go to files
    // ending in .update first, and the real files are replaced only when all of those could be
    // written.
    EXPECT_EQ(Local("g1_a"), "old a");
    EXPECT_EQ(Local("g1_b"), "old b");
    EXPECT_EQ(Local("g1_versions"), oldVersions);
    // The staged copy of a must be removed after the failure and not be left in the data folder.
    EXPECT_FALSE(std::filesystem::exists(FileHelper::GetPathForFile("g1_a") + ".update"));
    EXPECT_TRUE(log.Contains("Could not write the dictionaries of g1"));
}

TEST_F(LoaderTest, AFailedRenamePartWayKeepsTheOldVersionsFileAndTheNextRunHeals) {
    const std::string oldVersions = R"({"dictionaries":[{"name":"a","version":1},{"name":"b","version":1}]})";
    FileHelper::SaveToFile("g1_versions", oldVersions);
    FileHelper::SaveToFile("g1_a", "old a");
    const std::string remote = R"({"dictionaries":[{"name":"a","version":2},{"name":"b","version":2}]})";
    cdn.Put("/entities/g1/versions.json", remote);
    cdn.Put("/entities/g1/a_v2.json", "new a");
    cdn.Put("/entities/g1/b_v2.json", "new b");
    // b's target is a folder that is not empty: its staged copy writes, its rename fails.
    const std::string blocked = FileHelper::GetPathForFile("g1_b");
    // A file cannot be renamed onto a folder that has something in it, so the failure comes in the
    // replacing step, later than in the test above.
    std::filesystem::create_directories(blocked + "/blocker");
    LogCapture log;
    Loader loader("g1", "k1", false, false);
    ASSERT_TRUE(Run(loader));
    // Some dictionaries may already be replaced at this point. As the old list still says version
    // 1, the next run finds both different from 2 and fetches them again.
    EXPECT_EQ(Local("g1_versions"), oldVersions) << "the versions file moves last";
    // Staged copies are cleared away after a failed rename too, for the dictionary and for the
    // versions file.
    EXPECT_FALSE(std::filesystem::exists(blocked + ".update"));
    EXPECT_FALSE(std::filesystem::exists(FileHelper::GetPathForFile("g1_versions") + ".update"));
    EXPECT_TRUE(log.Contains("Could not replace " + blocked));

    std::filesystem::remove_all(blocked);
    // With the folder gone a new load repeats the whole update, whether or not a was replaced the
    // first time.
    Loader again("g1", "k1", false, false);
    ASSERT_TRUE(Run(again));
    EXPECT_EQ(Local("g1_a"), "new a");
    EXPECT_EQ(Local("g1_b"), "new b");
    EXPECT_EQ(Local("g1_versions"), remote);
}

TEST_F(LoaderTest, EachDictionaryReachesTheWriteThroughHookUnderItsOwnNameVersionsLast) {
    // Where the data folder is a copy of the real storage (the browser's
    // IndexedDB), the hook is what keeps a file: a staged name there would
    // keep the copy under the wrong name and lose the dictionary on reload.
    std::vector<std::string> committed;
    quorvel::engine::DataFolder::OnCommit([&](const std::string& path, bool deleted) {
        // Deletions are reported to the hook as well; only files that are kept count here.
        if (!deleted) committed.push_back(path);
    });
    cdn.Put("/entities/g1/versions.json", R"({"dictionaries":[{"name":"a","version":1},{"name":"b","version":1}]})");
    cdn.Put("/entities/g1/a_v1.json", "A");
    cdn.Put("/entities/g1/b_v1.json", "B");
    Loader loader("g1", "k1", false, false);
    const bool ran = Run(loader);
    // The hook refers to a local vector, so it is taken off before the assertion below, which
    // leaves the test at once when it fails.
    quorvel::engine::DataFolder::OnCommit(nullptr);
    ASSERT_TRUE(ran);
    // The order among the dictionaries is left open, so all entries but the last are sorted. The
    // last stays in place, because the versions file has to come at the end.
    std::sort(committed.begin(), committed.end() - 1);
    EXPECT_EQ(committed, (std::vector<std::string>{FileHelper::GetPathForFile("g1_a"), FileHelper::GetPathForFile("g1_b"),
                                                   FileHelper::GetPathForFile("g1_versions")}));
    EXPECT_EQ(Local("g1_b"), "B");
}

TEST_F(LoaderTest, ADownloadThatNeverAnswersIsAbandonedAfter25Checks) {
    testsupport::LoopbackServer stuck;
    // Atomic because the handler reads it on the server's thread while the test sets it on its
    // own.
    std::atomic<bool> release{false};
    stuck.SetHandler([&](const httplib::Request&, httplib::Response& res) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        res.set_content("late", "text/plain");
    });
    quorvel::engine::Settings::Set("cdn_url", stuck.Url());
    Loader loader("g1", "k1", false, false);
    bool completed = false;
    host = quorvel::engine::GameObject::Create("host");
    // The first check happens as the task starts and another follows each wait, so the 25th check
    // comes after 24 waits, or 4.8 seconds of game time.
    host->StartTask(loader.Load([&] { completed = true; }));
    // RunUntil would not do here: it lets no game time pass while a transfer is in flight, so the
    // load would never reach its limit.
    RunFrames(23, 0.2f);  // 23 waits of 0.2 s: still waiting
    EXPECT_FALSE(completed);
    RunFrames(1, 0.2f);  // the 24th wait ends at the 25th check
    EXPECT_TRUE(completed);
    EXPECT_EQ(quorvel::engine::HttpClient::Pending(), 0u) << "the abandoned request was dropped";
    // Lets the handler leave its waiting loop, so that the server can be shut down.
    release = true;
}

TEST_F(LoaderTest, TheOldAdminLayoutReadsTheDictionariesFolder) {
    cdn.Put("/dictionaries/g1/versions.json", R"({"dictionaries":[{"name":"a","version":2}]})");
    cdn.Put("/dictionaries/g1/a_v2.json", "A2");
    // The third argument selects the dictionaries folder in place of entities; the file names and
    // the version suffix stay the same.
    Loader loader("g1", "k1", true, false);
    EXPECT_EQ(loader.DOWNLOAD_URL, cdn.Url() + "/dictionaries/g1/");
    ASSERT_TRUE(Run(loader));
    EXPECT_EQ(Local("g1_a"), "A2");
}

TEST_F(LoaderTest, GetClassesMakesOneDownloadOfTheGenerator) {
    // The generator has an address setting of its own, separate from cdn_url; one test server
    // plays both parts.
    quorvel::engine::Settings::Set("generator_url", cdn.Url());
    cdn.Put("/v1/adminka/generate", "class Item {}");
    Loader loader("g1", "k1", false, false);
    // The outer optional tells whether the callback has come, the inner one whether it brought a
    // text.
    std::optional<std::optional<std::string>> got;
    host = quorvel::engine::GameObject::Create("host");
    host->StartTask(loader.GetClasses([&](std::optional<std::string> text) { got = text; }));
    ASSERT_TRUE(RunUntil([&] { return got.has_value(); }));
    EXPECT_EQ(*got, "class Item {}");

    cdn.Remove("/v1/adminka/generate");
    // Without this the old result would satisfy the wait below at once, and the second download
    // would not be checked.
    got.reset();
    host->StartTask(loader.GetClasses([&](std::optional<std::string> text) { got = text; }));
    ASSERT_TRUE(RunUntil([&] { return got.has_value(); }));
    // With its path removed the server answers 404 with a JSON body; the callback is still called,
    // but without a text.
    EXPECT_FALSE(got->has_value());
}

}  // namespace
