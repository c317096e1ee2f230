// The window back end tells the engine whether there is a sound device: the
// game reads that to show its sound button off on a machine without one.
// One driver per process (each case runs in its own), because the sound
// library picks its driver once.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "quorvel/engine/core/AudioOutput.h"
#include "quorvel/engine/media/MediaBackend.h"

namespace {

struct DriverCase {
    const char* driver;
    bool available;
};

class AudioOutputTest : public ::testing::TestWithParam<DriverCase> {};

TEST_P(AudioOutputTest, TheBackEndSaysWhetherSoundCanPlay) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", GetParam().driver, 1);
    quorvel::engine::media::MediaOptions o;
    o.hidden = true;
    o.vsync = false;
    auto* media = quorvel::engine::media::MediaBackend::Open(o);
    // As in the other window tests: the GL driver's own process-wide memory
    // stays named for the leak check (tests/media/support/MediaTest.cpp).
    for (const char* lib : {"swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libEGL_mesa.so.0"})
        dlopen(lib, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (!media) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << "no offscreen GL context for the media tests";
        GTEST_SKIP() << "no offscreen GL context";
    }
    EXPECT_EQ(quorvel::engine::AudioOutput::Available(), GetParam().available);
    EXPECT_EQ(quorvel::engine::AudioOutput::Reason().empty(), GetParam().available);
    EXPECT_EQ(media->audio().opened(), GetParam().available);
    quorvel::engine::media::MediaBackend::Close();
}

INSTANTIATE_TEST_SUITE_P(Drivers, AudioOutputTest,
                         ::testing::Values(DriverCase{"dummy", true}, DriverCase{"QvNoSuchDriver", false}),
                         [](const auto& info) { return std::string(info.param.available ? "Device" : "NoDevice"); });

}  // namespace
