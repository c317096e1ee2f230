// The window build test fixture and the reference comparison.
#include "tests/media/support/MediaTest.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace mediatest {

namespace {
bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}
}  // namespace

void MediaTest::SetUp() {
    EngineTest::SetUp();
    // The same picture with or without an X server: always draw offscreen.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The software GL driver draws in the calling thread: no pool of
    // raster threads per test process (one per core otherwise) is left
    // running when the process ends and the leak check stops every thread.
    setenv("LP_NUM_THREADS", "0", 1);
    quorvel::engine::media::MediaOptions o;
    o.hidden = true;
    o.vsync = false;
    media = quorvel::engine::media::MediaBackend::Open(o);
    // The GL driver that EGL loaded is unloaded at exit before the leak
    // check, which then reports what the driver keeps for the process
    // without a name; pinned, its frames carry the driver's name instead.
    for (const char* lib : {"swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libEGL_mesa.so.0"})
        dlopen(lib, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (!media) {
        if (InCi()) FAIL() << "no offscreen GL context for the media tests";
        GTEST_SKIP() << "no offscreen GL context";
    }
}

void MediaTest::TearDown() {
    quorvel::engine::media::MediaBackend::Close();
    EngineTest::TearDown();
}

Rgb PixelAt(const quorvel::engine::media::Image& img, int x, int y) {
    size_t i = (static_cast<size_t>(y) * img.width + x) * 4;
    return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]};
}

void MediaTest::ExpectMatchesReference(const quorvel::engine::media::Image& shot, const std::string& name) {
    std::filesystem::create_directories(QV_MEDIA_OUTPUT);
    std::string actualPath = std::string(QV_MEDIA_OUTPUT) + "/" + name;
    shot.SavePng(actualPath);
    std::string refPath = std::string(QV_MEDIA_REFERENCES) + "/" + name;
    if (const char* up = std::getenv("QV_UPDATE_REFERENCES"); up && std::string(up) == "1") {
        ASSERT_TRUE(shot.SavePng(refPath));
        return;
    }
    auto ref = quorvel::engine::media::Image::Load(refPath);
    ASSERT_TRUE(ref) << "no reference " << refPath << " (QV_UPDATE_REFERENCES=1 writes it); got " << actualPath;
    ASSERT_EQ(ref->width, shot.width);
    ASSERT_EQ(ref->height, shot.height);
    size_t differing = 0;
    double total = 0;
    for (size_t i = 0; i + 3 < shot.rgba.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            int d = std::abs(int(shot.rgba[i + c]) - int(ref->rgba[i + c]));
            worst = std::max(worst, d);
            total += d;
        }
        if (worst > 48) ++differing;
    }
    size_t pixels = shot.rgba.size() / 4;
    double share = static_cast<double>(differing) / static_cast<double>(pixels);
    double mean = total / static_cast<double>(pixels * 3);
    EXPECT_LT(share, 0.01) << name << ": " << differing << " pixels differ from " << refPath << "; see " << actualPath;
    EXPECT_LT(mean, 4.0) << name << ": mean difference " << mean << "; see " << actualPath;
}

}  // namespace mediatest


extern "C" const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\nleak:libEGL_mesa.so\n"; }
