// The window's command line refuses what the headless one refuses, with the
// same messages, and reads the window's own options.
#include <gtest/gtest.h>

#include "game/HeadlessOptions.h"
#include "game/WindowedOptions.h"

using namespace defusal;

namespace {

// Each bad argument list goes through both parsers with new option objects, and the two messages
// must be equal, so a change to one parser's wording has to reach the other. 4294967296 is 2^32,
// one more than a 32-bit seed can hold. An empty data folder is refused in both spellings, as a
// separate argument and after the equals sign.
TEST(WindowedOptions, BadValuesAreRefusedLikeTheHeadlessOnes) {
    const std::vector<std::vector<std::string>> bad = {
        {"--nickname", "ab"}, {"--seed", "-1"},   {"--seed", "4294967296"}, {"--seed", "12x"},
        {"--seed", ""},       {"--data-dir", ""}, {"--data-dir="},          {"--seed"},
        {"--frobnicate"},     {"extra"}};
    for (const auto& args : bad) {
        WindowedOptions w;
        HeadlessOptions h;
        std::string windowError, headlessError;
        EXPECT_FALSE(WindowedOptions::parse(args, w, windowError)) << args[0];
        EXPECT_FALSE(HeadlessOptions::parse(args, h, headlessError)) << args[0];
        EXPECT_FALSE(windowError.empty()) << args[0];
        EXPECT_EQ(windowError, headlessError) << "one checker for both: " << args[0];
    }
}

// 319 and 16385 lie one outside values the next test accepts. The two long numbers exceed 32 and
// 64 bits, so they must not wrap round into a valid size. "1e3" and " 800" are refused because the
// whole text has to be digits.
TEST(WindowedOptions, WindowSizesOutsideTheRangeAreRefused) {
    const std::vector<std::vector<std::string>> bad = {
        {"--width", "99999999999"}, {"--width", "99999999999999999999999"},
        {"--width", "-1280"},       {"--width", "319"},
        {"--height", "199"},        {"--height", "16385"},
        {"--width", "1e3"},         {"--width", " 800"}};
    for (const auto& args : bad) {
        WindowedOptions w;
        std::string error;
        EXPECT_FALSE(WindowedOptions::parse(args, w, error)) << args[0] << " " << args[1];
        // The message has to name the option at fault.
        EXPECT_NE(error.find(args[0]), std::string::npos) << error;
    }
}

TEST(WindowedOptions, GoodValuesAreRead) {
    WindowedOptions w;
    std::string error;
    ASSERT_TRUE(WindowedOptions::parse(
        {"--seed=4294967295", "--nickname", "Ann", "--width", "320", "--height=16384", "--offline",
         "--no-vsync", "--data-dir", "/tmp/x"},
        w, error))
        << error;
    EXPECT_EQ(w.seed, 4294967295u);
    EXPECT_EQ(w.nickname, "Ann");
    EXPECT_EQ(w.width, 320);
    EXPECT_EQ(w.height, 16384);
    EXPECT_TRUE(w.offline);
    EXPECT_FALSE(w.vsync);
    EXPECT_EQ(w.dataDir, "/tmp/x");
    // The same object is parsed into again: the width goes from 320 back to 1280 and the seed
    // becomes empty, so parsing resets earlier values instead of adding to them.
    ASSERT_TRUE(WindowedOptions::parse({}, w, error));
    EXPECT_EQ(w.width, 1280);
    EXPECT_FALSE(w.seed.has_value());
    EXPECT_NE(WindowedOptions::usage("defusal").find("--offline"), std::string::npos);
}

}  // namespace
