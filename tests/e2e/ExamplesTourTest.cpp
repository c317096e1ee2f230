// The feature tour's fields say what they take, its results show on screen
// as they come, and the headless tour runs the calls against the service and
// prints each result.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "examples/ExampleSettings.h"
#include "examples/HeadlessTour.h"
#include "examples/QuorvelExample.h"
#include "examples/ResultLog.h"
#include "examples/ScreenshotFolder.h"
#include "tests/e2e/ExamplesFixture.h"

using examplestest::ExamplesTest;

namespace {

// Null when the tour's object or its component is not in the loaded scene.
examples::QuorvelExample* TourExample() {
    auto* o = quorvel::engine::GameObject::Find("FeatureTour");
    return o ? o->GetComponent<examples::QuorvelExample>() : nullptr;
}

TEST_F(ExamplesTest, EveryFieldOfTheFeatureTourHasACaptionBesideIt) {
    OpenScreen(examples::SCENE_FEATURES);
    const struct {
        const char* field;
        const char* caption;
    } fields[] = {{"ChannelId", "Channel id"},       {"ChannelMessage", "Message"},
                  {"LeadersName", "Leaderboard id"}, {"LeadersScores", "Score"},
                  {"AchID", "Achievement id"},       {"AchProgress", "Progress"},
                  {"GuildExperience", "Experience"}};
    for (const auto& f : fields) {
        auto* field = Find(f.field);
        // A caption is found by its field's name plus "Caption": "ChannelId" leads to
        // "ChannelIdCaption". Renaming one object without the other breaks the pair.
        auto* caption = Find((std::string(f.field) + "Caption").c_str());
        ASSERT_NE(field, nullptr) << f.field;
        ASSERT_NE(caption, nullptr) << f.field << " has no caption";
        EXPECT_EQ(caption->GetComponent<quorvel::engine::TextLabel>()->text, f.caption);
        // Left of its field, on the same row, not overlapping it.
        const auto& c = caption->GetComponent<quorvel::engine::TextLabel>()->layout;
        const auto& i = field->GetComponent<quorvel::engine::InputField>()->layout;
        EXPECT_EQ(c.offset.y, i.offset.y) << f.field;
        // Offsets are taken as centres, so half a width is added or subtracted to reach an edge. A
        // caption at -100 that is 80 wide ends at -60, and a field at 0 that is 100 wide starts at
        // -50, which passes.
        EXPECT_LE(c.offset.x + c.size.x / 2, i.offset.x - i.size.x / 2) << f.field;
    }
}

TEST_F(ExamplesTest, TheHeadlessTourRunsEachCallAndPrintsItsResultAsItComes) {
    OpenScreen(examples::SCENE_FEATURES);
    examples::QuorvelExample* screen = TourExample();
    ASSERT_NE(screen, nullptr);
    std::ostringstream out;
    auto* tour = screen->gameObject().AddComponent<examples::HeadlessTour>();
    tour->screen = screen;
    // The tour keeps a pointer to this local stream and writes to it while frames run, so the
    // stream has to outlive the wait below.
    tour->out = &out;
    // The limit of 150 seconds covers all five steps together. Finishing alone is not enough, so
    // the number of timed-out calls is checked separately.
    ASSERT_TRUE(WaitUntil([&] { return tour->finished(); }, 150)) << out.str() << LogText();
    const std::string printed = out.str();
    EXPECT_EQ(tour->timedOut(), 0) << printed;
    const std::string board = examples::ExampleSettings::DEFAULT_LEADERBOARD_ID;
    for (const std::string& expected : std::vector<std::string>{
             "tour 1/5: login", "Player authorized", "tour 2/5: report a score of 100 to " + board,
             "Report score: Leaders Were Reported", "tour 3/5: read the leaderboard " + board,
             "responseData.Data.Records", "tour 4/5: add 10 guild experience",
             "Add guild experience:", "tour 5/5: send a chat message to general",
             "Send message:", "tour: done, every call answered"})
        EXPECT_NE(printed.find(expected), std::string::npos) << expected << " missing from:\n"
                                                             << printed;
    // In the order they came: each step's answer before the next step starts.
    EXPECT_LT(printed.find("Leaders Were Reported"), printed.find("tour 3/5"));
    // find returns npos, the largest value, for a text that is not there, so a missing "tour 4/5"
    // would pass this comparison. The loop above is what catches that.
    EXPECT_LT(printed.find("responseData.Data.Records"), printed.find("tour 4/5"));
    // The same results are on screen, newest at the bottom.
    const auto& rows = screen->m_ResultLog->rows;
    // Must stop the test here, since back() on an empty list is undefined.
    ASSERT_FALSE(rows.empty());
    EXPECT_FALSE(rows.back()->text.empty());
    EXPECT_EQ(rows.back()->text, screen->m_ResultLog->Entries().back().text);
}

}  // namespace

namespace {

TEST(ExamplesScreenshots, TheFolderIsCreatedWithItsParentsAndAFileIsRefused) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qvshots-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    const std::string nested = root + "/new/deeper";
    EXPECT_EQ(examples::PrepareScreenshotFolder(nested), "");
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_EQ(examples::PrepareScreenshotFolder(nested), "") << "an existing folder is fine";
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // loop uses it.
    std::ofstream(root + "/plain") << "x";
    // Two ways to fail: the path is itself a file, or one of its parents is. The error has to name
    // the path that was asked for.
    for (const std::string& bad : {root + "/plain", root + "/plain/below"}) {
        std::string error = examples::PrepareScreenshotFolder(bad);
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
    std::filesystem::remove_all(root);
}

}  // namespace
