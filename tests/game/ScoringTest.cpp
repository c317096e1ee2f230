// The number rules at their edges: zone widths, bonuses and the time text.
#include <gtest/gtest.h>

#include "game/Scoring.h"
#include "game/TimerText.h"

using namespace defusal::scoring;

// The scoring rules are plain functions of their arguments, so each test feeds in edge values and
// compares results. The zone loses 2 a stage down to 10, then 1 a stage down to 6, then smaller
// steps.
TEST(Scoring, TheZoneNarrowsToTwoWithOneStepBelowAfterTheFiftyNinthStage) {
    float w = 20;
    const float first[] = {18, 16, 14, 12, 10, 9, 8, 7, 6};
    for (float expected : first) {
        w = narrowedSpace(w);
        EXPECT_FLOAT_EQ(w, expected);
    }
    for (int stage = 10; stage <= 58; ++stage)
        w = narrowedSpace(w);
    EXPECT_GT(w, 2.0f) << "single-precision steps leave it just above 2";
    // The width is still a hair above 2, so one more 0.05 step is taken and lands below the limit;
    // the next call brings it back to 2, where it stays.
    w = narrowedSpace(w);  // the 59th
    EXPECT_NEAR(w, 1.95f, 1e-4);
    w = narrowedSpace(w);  // the 60th
    EXPECT_EQ(w, 2.0f);
    EXPECT_EQ(narrowedSpace(w), 2.0f);
}

// The cases fit 5 points for each whole unit left of 100 minus the distance: 3.7 leaves 96.3, cut
// to 96, giving 480. The sign does not matter, and a distance of 150 gives 0, not a negative
// score.
TEST(Scoring, PrecisionPointsFromTheDistanceToTheCentre) {
    struct Case {
        float d;
        int points;
    } cases[] = {{0, 500},     {10, 450},    {-10, 450}, {3.7f, 480},
                 {-3.7f, 480}, {0.99f, 495}, {150, 0}};
    for (auto c : cases)
        EXPECT_EQ(precisionPoints(c.d), c.points) << "d=" << c.d;
}

TEST(Scoring, TimeBonusDropsTheFraction) {
    EXPECT_EQ(timeBonusPoints(7.9f), 70);
    EXPECT_EQ(timeBonusPoints(0.99f), 0);
    EXPECT_EQ(timeBonusPoints(50), 500);
    EXPECT_EQ(score(3, 1450, 70), 4520);
}

// Seconds are not turned into minutes, so 60 stays "60:00". The float 10.99f lies slightly below
// 10.99, so simply cutting off its exact hundredths would show 98 instead of 99.
TEST(Scoring, TimerTextHasSecondsAndHundredthsOfTwoDigitsEach) {
    struct Case {
        float t;
        const char* text;
    } cases[] = {{50, "50:00"}, {9.5f, "09:50"}, {7.05f, "07:05"},  {0.07f, "00:07"},
                 {0, "00:00"},  {60, "60:00"},   {10.99f, "10:99"}, {99.99f, "99:99"}};
    for (auto c : cases)
        EXPECT_EQ(defusal::timerText(c.t), c.text) << c.t;
}
