// The stores: atomic files, the file-backed store with scrambling and its
// corrupt-file path, the engine store's delayed commit, secrets at 0600.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/DataFolder.h"
#include "quorvel/engine/store/FilePrefs.h"
#include "quorvel/engine/store/Prefs.h"
#include "quorvel/engine/store/Resources.h"
#include "quorvel/engine/store/SecretStore.h"
#include "tests/support/EngineTest.h"

using namespace quorvel::engine;

namespace {

class StoreTest : public testsupport::EngineTest {};

TEST_F(StoreTest, DataFolderWritesAtomicallyAndStaysInsideItsFolder) {
    // Nothing here creates sub/dir first, so the write has to make the missing parent folders
    // itself.
    EXPECT_TRUE(DataFolder::WriteAtomic("sub/dir/file.txt", "hello"));
    EXPECT_EQ(DataFolder::Read("sub/dir/file.txt"), "hello");
    EXPECT_TRUE(DataFolder::WriteAtomic("sub/dir/file.txt", "again"));
    EXPECT_EQ(DataFolder::Read("sub/dir/file.txt"), "again");
    EXPECT_TRUE(DataFolder::Exists("sub/dir/file.txt"));
    EXPECT_FALSE(DataFolder::Read("missing").has_value());
    LogCapture log;
    // Both ways out of the folder are refused with false: climbing up through ".." and naming an
    // absolute path.
    EXPECT_FALSE(DataFolder::WriteAtomic("../escape.txt", "x"));
    EXPECT_FALSE(DataFolder::WriteAtomic("/etc/escape.txt", "x"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dataDir).parent_path() / "escape.txt"));
    // No temporary file is left behind.
    int files = 0;
    // The folder was written to twice, so a leftover temporary from either write would raise the
    // count above the one real file.
    for (auto& e : std::filesystem::directory_iterator(dataDir + "/sub/dir")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(StoreTest, FilePrefsKeepTypedValuesAcrossAFlushAndScrambleTheFile) {
    auto& prefs = FilePrefs::Instance();
    prefs.SetScrambling(true);
    EXPECT_FALSE(prefs.HasKey("HighScore"));
    prefs.SetInt("HighScore", 12345);
    prefs.SetBool("AudioOn", false);
    prefs.SetString("NickName", "Bob \"the\" Defuser");
    // A second store sees only what is in the file, so the flush must succeed before anything
    // below can be checked.
    ASSERT_TRUE(prefs.Flush());
    auto file = DataFolder::ReadFile(prefs.FilePath());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->find("NickName"), std::string::npos) << "scrambled, not plain text";
    EXPECT_EQ(file->find("Defuser"), std::string::npos);

    // A second store reading the same file (as the next run would).
    FilePrefs next;
    EXPECT_EQ(next.GetInt("HighScore"), 12345);
    // The fallback is the opposite of the stored value, so a lost key would return true and fail
    // here.
    EXPECT_FALSE(next.GetBool("AudioOn", true));
    EXPECT_EQ(next.GetString("NickName"), "Bob \"the\" Defuser");
    next.DeleteKey("NickName");
    EXPECT_FALSE(next.HasKey("NickName"));
}

TEST_F(StoreTest, UnflushedWritesDoNotReachTheFile) {
    auto& prefs = FilePrefs::Instance();
    prefs.SetInt("HighScore", 1);
    prefs.Flush();
    // This value lives only in the memory of the shared instance. The separate store below has
    // nothing but the file to read, which still holds 1 from the flush.
    prefs.SetInt("HighScore", 2);
    FilePrefs next;
    EXPECT_EQ(next.GetInt("HighScore"), 1);
}

TEST_F(StoreTest, ACorruptFileIsReportedOnceAndReadAsEmpty) {
    // The cases fail at different stages: a bad scrambled payload, JSON that is cut off, a missing
    // header, and well-formed JSON with numbers out of range. 4294967296 is 2 to the power of 32,
    // so cutting it to 32 bits would quietly give 0 instead of an error.
    for (std::string bad : {"QVPREFS1 scrambled\nzz12", "QVPREFS1 plain\n{\"a\":", "garbage",
                            // numbers that no int holds (found by fuzzing)
                            "QVPREFS1 plain\n{\"a\":{\"t\":\"i\",\"v\":1e300}}",
                            "QVPREFS1 plain\n{\"a\":{\"t\":\"i\",\"v\":4294967296}}"}) {
        ASSERT_TRUE(DataFolder::WriteAtomic("prefs.dat", bad));
        LogCapture log;
        FilePrefs prefs;
        EXPECT_FALSE(prefs.HasKey("a"));
        EXPECT_EQ(prefs.GetInt("a", 7), 7);
        // Opening the store and both lookups together log one error, so a bad file is not reported
        // again with each key that is read.
        EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u) << bad;
        // A store that failed to load must stay usable: the next flush replaces the corrupt file,
        // and a new store reads it normally.
        prefs.SetInt("a", 1);
        EXPECT_TRUE(prefs.Flush());
        FilePrefs after;
        EXPECT_EQ(after.GetInt("a"), 1);
    }
}

TEST_F(StoreTest, PrefsCommitAMomentAfterAChangeAndOnPause) {
    auto& prefs = Prefs::Instance();
    prefs.SetString("k", "v");
    prefs.SetInt("n", 5);
    std::string file = dataDir + "/engine-prefs.json";
    EXPECT_FALSE(std::filesystem::exists(file));
    // 0.1 s after the change is too early for the commit, while the five frames below bring the
    // total to 0.6 s, by which time it must have happened.
    RunFrames(1, 0.1f);
    EXPECT_FALSE(std::filesystem::exists(file));
    RunFrames(5, 0.1f);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(DataFolder::ReadFile(file), R"({"k":"v","n":5})");

    // No frame runs between the deletion and the check, so the pause itself has to write the
    // pending change without waiting for the delay.
    prefs.DeleteKey("k");
    App::Pause();
    EXPECT_EQ(DataFolder::ReadFile(file), R"({"n":5})");
    App::Resume();
    EXPECT_EQ(prefs.GetInt("n"), 5);
    EXPECT_EQ(prefs.GetString("missing", "none"), "none");
}

TEST_F(StoreTest, SecretsGoToAFileOnlyTheOwnerCanRead) {
    // The rest of the test looks into secrets.json, which means something only if secrets are kept
    // in a file.
    ASSERT_EQ(SecretStore::Backend(), "file");
    // Capturing starts before the secret is first handed over, so the last check covers storing,
    // reading and deleting.
    LogCapture log;
    EXPECT_TRUE(SecretStore::Set("env2qv_token", "s3cr3t-token"));
    EXPECT_EQ(SecretStore::Get("env2qv_token"), "s3cr3t-token");
    struct stat st {};
    ASSERT_EQ(::stat((dataDir + "/secrets.json").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode; 0600 leaves read and write to the owner and
    // nothing to group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    SecretStore::Delete("env2qv_token");
    EXPECT_FALSE(SecretStore::Get("env2qv_token").has_value());
    EXPECT_FALSE(log.Contains("s3cr3t")) << "secrets are never logged";
}

TEST_F(StoreTest, ResourcesAreReadByRelativeNameOnly) {
    EXPECT_FALSE(Resources::Read("../CMakeLists.txt").has_value());
    EXPECT_FALSE(Resources::Read("no/such/resource").has_value());
}

}  // namespace

// A program that never names itself keeps its files in a folder named after
// its own file, not in another program's.
TEST(AppNameTest, TheDefaultDataFolderIsNamedAfterTheRunningProgram) {
    std::error_code ec;
    // On Linux this link points to the running binary. The error_code overload reports a failure
    // through ec instead of throwing.
    std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
    ASSERT_FALSE(ec);
    EXPECT_EQ(App::Name(), program);
    ::setenv("XDG_DATA_HOME", "/tmp/qv-xdg", 1);
    EXPECT_EQ(App::DefaultDataDir(), "/tmp/qv-xdg/" + program);
    // The name is process-wide, so the default has to be checked before this call. The folder is
    // worked out anew on each request, which is why the new name shows at once.
    App::SetName("my-game");
    EXPECT_EQ(App::DefaultDataDir(), "/tmp/qv-xdg/my-game");
}
