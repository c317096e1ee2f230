// Cuts through the loop: the pliers' 24 + 1 + 24 steps, the zone edges,
// taps that do not count, the cable's parting, and the escalation of a game.
#include <gtest/gtest.h>

#include <cmath>

#include "game/Scoring.h"
#include "tests/game/GameFixture.h"

using namespace defusal;
using gametest::GameTest;

class CutTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The nickname has to be stored before the scene opens: without one the scene goes on to
        // the nickname scene and no game can be started.
        storeProfile("Ann");
        openGame();
        startStillGame();
    }
};

TEST_F(CutTest, JawsCloseIn24StepsJudgeOnTheNextAndReopenIn24) {
    game()->cutPosition = 0;
    tapFrame();
    PinzaController* p = pliers();
    EXPECT_EQ(p->state, 1);
    EXPECT_TRUE(p->cutSound->isPlaying());
    // The frame of the tap only starts the closing; the 24 closing steps are counted from the
    // frame after it.
    RunSteps(23);
    EXPECT_EQ(p->state, 1);
    RunSteps(1);  // 24th step
    EXPECT_EQ(p->state, 2);
    EXPECT_EQ(p->pAngle, 0);
    EXPECT_TRUE(p->sparksR->isPlaying());
    EXPECT_FLOAT_EQ(p->sparksR->transform().position().x, p->transform().position().x + 4);
    tapFrame();  // 25th: judged; this tap is ignored
    EXPECT_EQ(p->state, 3);
    // A cut on the centre earns the full 500. It is credited as soon as the cut is judged, while
    // the cable itself counts only once the jaws are open again.
    EXPECT_EQ(game()->precisionBonus, 500);
    EXPECT_EQ(cable(0)->state, 1);
    EXPECT_EQ(game()->totalCables, 0);
    RunSteps(23);
    EXPECT_EQ(game()->totalCables, 0);
    RunSteps(1);  // 49th
    EXPECT_EQ(p->state, 0);
    EXPECT_EQ(p->pAngle, 20);
    EXPECT_EQ(game()->totalCables, 1);
    // The stage is done, so its time bonus is in the live score at once.
    const int bonus = game()->timeBonus;
    // About one of the bomb's 50 seconds has passed, and each whole second left is worth 10
    // points.
    EXPECT_GT(bonus, 400);
    // 1500 is 1000 for the one cable plus 500 for precision.
    EXPECT_EQ(game()->currentScoreText->text, std::to_string(1500 + bonus));
    EXPECT_EQ(game()->highScoreText->text, std::to_string(1500 + bonus))
        << "the best follows the running score";
    // The one-cable stage is done: two cables, pliers back at the first.
    EXPECT_EQ(game()->noOfCables, 2);
    EXPECT_EQ(game()->bombInfo->text, "BOMB 1-2");
    EXPECT_FLOAT_EQ(game()->theSpaceWithin, 18);
    EXPECT_FLOAT_EQ(p->transform().position().x, p->startX);
    // startStillGame set the slide step to 0, so what is left here is the 0.0001 that a finished
    // stage adds.
    EXPECT_FLOAT_EQ(p->pliersTStep, 0.0001f);
    EXPECT_TRUE(game()->cable[1]->activeSelf());
}

TEST_F(CutTest, BothZoneEdgesAreHitsAndJustOutsideIsAMiss) {
    struct Case {
        float centre;
        bool hit;
        int precision;
    } cases[] = {{10, true, 450}, {-10, true, 450}, {10.001f, false, 0}, {-10.001f, false, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(c.centre);
        ASSERT_EQ(game()->state, 1);
        ASSERT_FLOAT_EQ(pliers()->transform().position().z, 0);
        // With the pliers at z 0 and a width of 20, a centre of 10 puts the cut exactly on the
        // edge. Each unit off the centre costs 5 points, so that hit earns 500 - 5 * 10 = 450.
        game()->cutPosition = c.centre;
        // A finished stage narrows the zone and the bonus is a running sum, so both are put back
        // for each case.
        game()->theSpaceWithin = 20;
        game()->precisionBonus = 0;
        tapFrame();
        // 24 steps close the jaws and the 25th judges: pliers state 3 is a hit, 4 a miss.
        RunSteps(25);
        EXPECT_EQ(pliers()->state, c.hit ? 3 : 4);
        EXPECT_EQ(game()->precisionBonus, c.precision);
        EXPECT_EQ(game()->state, c.hit ? 1 : 2);
        if (!c.hit) {
            // State 2 is also what a timer at zero leads to; the time left shows that the miss was
            // the cause.
            EXPECT_GT(bomb()->timerTime, 40) << "a miss explodes with the time left on the timer";
            break;
        }
        // The last 24 steps reopen the jaws and finish the cable, which can set the slide going
        // again. It is stopped, and one more step puts the pliers at z 0 for the next case.
        RunSteps(24);
        pliers()->pliersTStep = 0;
        pliers()->pliersT = 0;
        RunSteps(1);
    }
}

TEST_F(CutTest, ATimerRunningOutWhileTheJawsCloseJudgesNoCut) {
    game()->cutPosition = 0;
    // 0.1 s is about 5 steps, far fewer than the 24 the jaws need to close.
    bomb()->setTimer(0.1f);
    bomb()->startTimer();
    tapFrame();
    RunSteps(30);
    EXPECT_EQ(game()->state, 2);
    EXPECT_FALSE(game()->pinza->activeSelf());
    EXPECT_EQ(pliers()->state, 1) << "stopped while closing";
    EXPECT_EQ(game()->precisionBonus, 0);
    EXPECT_EQ(cable(0)->state, 0);
}

TEST_F(CutTest, ACutOffCentreMovesTheInnerPartsToTheCutAndTheHalvesPartIn44Frames) {
    // The parting advances by frames and not by time, so both frame lengths must give the same
    // count.
    for (float dt : {1.0f / 30, 1.0f / 144}) {
        SCOPED_TRACE(dt);
        CableController* c = cable(0);
        c->setZCutPosition(2, 20);
        c->state = 0;
        float innerL = c->cableInsideL->transform().localPosition.z;
        float innerR = c->cableInsideR->transform().localPosition.z;
        game()->cutPosition = 2;
        c->cutCable(2);  // on the centre: the inner parts stay
        EXPECT_FLOAT_EQ(c->cableInsideL->transform().localPosition.z, innerL);
        EXPECT_FLOAT_EQ(c->cableInsideR->transform().localPosition.z, innerR);
        int frames = 0;
        while (c->state == 1 && frames < 1000) {
            RunFrames(1, dt);
            ++frames;
        }
        EXPECT_EQ(frames, 44);
        EXPECT_EQ(c->state, 2);
        // The sum is the zone's centre 2, the 80 at which this half rests when centre and width
        // are 0, half the width 20, and a further 10.
        EXPECT_NEAR(c->cableL->transform().position().z, 2 + 80 + 10 + 10, 0.1);

        // The same centre and width again bring the inner parts back to where innerL and innerR
        // were read.
        c->setZCutPosition(2, 20);
        game()->cutPosition = 2;
        c->cutCable(5);  // 3 units off: the inner parts shift by -d = +3
        EXPECT_FLOAT_EQ(c->cableInsideL->transform().localPosition.z, innerL + 3);
        EXPECT_FLOAT_EQ(c->cableInsideR->transform().localPosition.z, innerR + 3);
        RunFrames(3, dt);
        // Resetting mid-parting stops it and closes the gap.
        c->setZCutPosition(0, 0);
        c->state = 0;
        RunFrames(3, dt);
        EXPECT_FLOAT_EQ(c->cableL->transform().position().z, 80);
        EXPECT_FLOAT_EQ(c->cableR->transform().position().z, -80);
    }
}

TEST_F(CutTest, StagesGrowTheBombAndBombsLoseFiveSecondsDownToFifteen) {
    MainCameraController* g = game();
    DynamiteController* b = bomb();
    std::vector<float> perBomb;
    for (int bombNo = 1; bombNo <= 9; ++bombNo) {
        // Read before the first stage, because finishing the sixth one already moves on to the
        // next bomb.
        perBomb.push_back(b->startTimerTime);
        for (int stage = 1; stage <= 6; ++stage) {
            for (int cut = 0; cut < stage; ++cut) {
                if (bombNo == 2 && stage == 3 && cut == 0) {
                    EXPECT_EQ(g->bombInfo->text, "BOMB 2-3");
                }
                // Set before every cable, so that each finished stage is credited 7 whole seconds,
                // or 70 points, whatever the bomb's own timer was.
                b->timerTime = 7.9f;
                g->nextCable();
            }
        }
    }
    EXPECT_EQ(perBomb, (std::vector<float>{50, 45, 40, 35, 30, 25, 20, 15, 15}));
    EXPECT_EQ(g->currentBomb, 10);
    EXPECT_EQ(g->bombInfo->text, "BOMB 10-1");
    // A bomb has 1 + 2 + 3 + 4 + 5 + 6 = 21 cables.
    EXPECT_EQ(g->totalCables, 9 * 21);
    EXPECT_EQ(g->timeBonus, 9 * 6 * 70) << "70 for each stage finished with 7.9 s left";
    EXPECT_FALSE(g->cable[1]->activeSelf()) << "a new bomb starts with one cable";
    // 54 stages so far; five more make 59, one more 60.
    for (int stage = 0; stage < 5; ++stage)
        for (int cut = 0; cut <= stage; ++cut)
            g->nextCable();
    // The width is 1.95 after 59 stages but exactly 2 after 60, so it does not simply shrink with
    // each stage; both values are pinned.
    EXPECT_NEAR(g->theSpaceWithin, 1.95f, 1e-4);
    for (int cut = 0; cut < 6; ++cut)
        g->nextCable();
    EXPECT_EQ(g->theSpaceWithin, 2.0f);
    EXPECT_NEAR(pliers()->pliersTStep, 60 * 0.0001f, 1e-6);
}

TEST_F(CutTest, TheLiveScoreTakesEachStagesTimeBonusWhenItIsCredited) {
    MainCameraController* g = game();
    DynamiteController* b = bomb();
    struct Step {
        float timerLeft;    // on the bomb when the cable is done
        int expectedShown;  // the score label right after
    } steps[] = {
        {49.5f, 1000 + 490},        // stage 1 (one cable) done: +490
        {30.2f, 2000 + 490},        // stage 2, first of two: no bonus yet
        {20.9f, 3000 + 490 + 200},  // stage 2 done: +200
        {12.0f, 4000 + 690},        // stage 3, one of three
    };
    // nextCable is called without a judged cut, so precision stays 0 and the label shows only
    // cables and time.
    for (const Step& st : steps) {
        b->timerTime = st.timerLeft;
        g->nextCable();
        EXPECT_EQ(g->currentScoreText->text, std::to_string(st.expectedShown)) << st.timerLeft;
        EXPECT_EQ(g->currentScoreText->text,
                  std::to_string(scoring::score(g->totalCables, g->precisionBonus, g->timeBonus)));
    }
}

TEST_F(CutTest, TheSlidePhaseAndTheSwayPhasesRestartAtExactlyZero) {
    PinzaController* p = pliers();
    p->pliersTStep = 0.3f;
    p->pliersT = 0;
    RunSteps(3);
    EXPECT_FLOAT_EQ(p->pliersT, 0.9f);
    RunSteps(1);
    // 0.9 + 0.3 passes 1, and the phase restarts at 0 without carrying the extra 0.2 over.
    EXPECT_EQ(p->pliersT, 0.0f);
    EXPECT_FLOAT_EQ(p->transform().position().z, 0);

    MainCameraController* g = game();
    g->alpha = 0;
    g->alphaStep = 3;
    g->alphaAmp = 1;
    RunSteps(2);
    EXPECT_FLOAT_EQ(g->alpha, 6);
    RunSteps(1);
    // The phase would go from 6 to 9, past a full turn of about 6.28, so it restarts at 0. The
    // camera still stands at the sine of 6, because it is placed before the phase moves on.
    EXPECT_EQ(g->alpha, 0.0f);
    EXPECT_NEAR(g->transform().position().x, g->camZeroPosition.x + std::sin(6.0f), 1e-5);
}

TEST_F(CutTest, TickingGrowsLouderAsTheTimerRunsDown) {
    bomb()->setTimer(30);
    bomb()->startTimer();
    RunSteps(2);
    EXPECT_NEAR(game()->tickTock->volume, 0.5f, 0.01f);
}

TEST_F(CutTest, ANewGameStartsFromZero) {
    game()->cutPosition = 0;
    tapFrame();
    // More than the 49 steps a cut takes from closing to open jaws, so the cable has been counted.
    RunSteps(60);
    ASSERT_EQ(game()->totalCables, 1);
    game()->doExplode();
    while (game()->state == 2)
        RunSteps(1);
    // The first tap leaves the result board for the title, the second starts the new game.
    tapFrame();
    tapFrame();
    EXPECT_EQ(game()->state, 1);
    EXPECT_EQ(game()->currentScoreText->text, "0");
    EXPECT_GT(game()->currentHS, 1500);
    EXPECT_EQ(game()->highScoreText->text, std::to_string(game()->currentHS));
    EXPECT_EQ(game()->totalCables, 0);
    EXPECT_EQ(pliers()->state, 0);
}
