// A test fixture for anything that runs on the engine: a fresh data folder,
// a manual clock, secrets in the private file, and helpers that run frames.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "quorvel/engine/core/Clock.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"

namespace testsupport {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qvtest-XXXXXX";
        dataDir = ::mkdtemp(tmpl);
        quorvel::engine::Settings::Set("data_dir", dataDir);
        quorvel::engine::Settings::Set("secret_store", "file");
        clock = std::make_shared<quorvel::engine::ManualClock>();
        quorvel::engine::Time::SetClock(clock);
    }

    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    /// Runs `n` frames of `dt` seconds, moving the clock with them.
    void RunFrames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(dt);
            quorvel::engine::Loop::Frame(dt);
        }
    }

    /// Runs frames of `dt` until `seconds` of game time have passed.
    void RunFor(double seconds, float dt = 1.0f / 60.0f) {
        int frames = static_cast<int>(seconds / dt + 0.5);
        RunFrames(frames, dt);
    }

    std::shared_ptr<quorvel::engine::ManualClock> clock;
    std::string dataDir;
};

}  // namespace testsupport
