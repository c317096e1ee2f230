// Opening the sound on a machine whose sound library cannot find a card:
// the terminal shows the game's own one-line warning and none of the
// library's lines (the probe forces the ALSA driver, so it is tried even
// where a sound server would answer first).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

TEST(AudioQuiet, NoSoundLibraryLinesReachTheTerminal) {
    // A card name that cannot exist makes the library fail the way a
    // machine without a sound card does, wherever the test runs.
    std::string command =
        std::string("env SDL_AUDIODRIVER=alsa AUDIODEV=hw:QvNoSuchCard timeout 60 ") +
        QV_AUDIO_PROBE + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    int status = ::pclose(p);
    ASSERT_EQ(status, 0) << "the probe did not finish within its deadline or failed:\n" << out;
    ASSERT_NE(out.find("probe: audio"), std::string::npos) << out;
    EXPECT_EQ(out.find("ALSA lib"), std::string::npos) << out;
    // Whatever the outcome, at most the game's own warning comes before the probe's line.
    std::istringstream lines(out);
    int before = 0;
    for (std::string line; std::getline(lines, line) && line.rfind("probe:", 0) != 0;) {
        ++before;
        EXPECT_NE(line.find("the game runs silent"), std::string::npos) << line;
    }
    EXPECT_LE(before, 1) << out;
}

}  // namespace
