// Fixture of the window build tests: the engine test fixture plus an open
// media back end on SDL's offscreen video driver (no X server needed) and
// the dummy audio driver. Without a GL context the tests are skipped,
// except in CI, where that is a failure.
#pragma once

#include <stdlib.h>

#include <string>

#include "quorvel/engine/media/Image.h"
#include "quorvel/engine/media/MediaBackend.h"
#include "tests/support/EngineTest.h"

namespace mediatest {

class MediaTest : public testsupport::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Compares a screenshot with the committed reference of that name
    /// (QV_UPDATE_REFERENCES=1 writes it instead). Differences are counted
    /// per pixel, with a tolerance for rasteriser noise.
    void ExpectMatchesReference(const quorvel::engine::media::Image& shot, const std::string& name);

    quorvel::engine::media::MediaBackend* media = nullptr;
};

/// The pixel at (x, y) as {r, g, b}.
struct Rgb {
    int r, g, b;
};
Rgb PixelAt(const quorvel::engine::media::Image& img, int x, int y);

}  // namespace mediatest
