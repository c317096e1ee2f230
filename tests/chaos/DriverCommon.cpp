// The driver's shared parts: the client's start against the configured
// service, paced frames and the small counters it keeps in its data folder.
#include "tests/chaos/DriverCommon.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "quorvel/client/core/Auth.h"
#include "quorvel/client/core/Config.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/engine/core/Clock.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/store/DataFolder.h"
#include "quorvel/engine/web/ChromiumWebView.h"

namespace chaosdriver {

void Emit(const nlohmann::json& line) {
    std::cout << line.dump() << std::endl;
}

// The clock, the web view factory and both callbacks are set before Init, so that whatever it
// starts already finds them in place.
void StartClient(const Options& options) {
    quorvel::engine::Time::SetClock(std::make_shared<quorvel::engine::SystemClock>());
    quorvel::engine::ChromiumWebView::InstallAsFactory();
    auto config = std::make_shared<quorvel::Config>();
    config->GameId = options.gameId;
    config->PublicKey = options.publicKey;
    config->Environment = quorvel::Environment::Development;
    config->OnReadyCallback = [](const quorvel::InitializedResponseData& data) {
        Emit({{"event", "ready"}, {"success", data.success}});
    };
    // Each change of the client's connection, for the tests that kill its parts.
    quorvel::Events::OnConnectionStateChanged += [](const quorvel::ConnectionStateEvent& e) {
        Emit({{"event", "connection"}, {"state", quorvel::ConnectionStateName(e.State())}});
    };
    quorvel::MainController::Init(config);
}

namespace {
using SteadyClock = std::chrono::steady_clock;
// The static is set at the first call, so pacing counts from the first frame and not from the
// program's start.
SteadyClock::time_point& LastFrame() {
    static SteadyClock::time_point last = SteadyClock::now();
    return last;
}
void OneFrame() {
    constexpr auto step = std::chrono::microseconds(16667);
    // Time spent inside the last frame shortens this sleep: after 10 ms of work about 6.7 ms
    // remain, and a frame already late does not sleep at all.
    std::this_thread::sleep_until(LastFrame() + step);
    auto now = SteadyClock::now();
    double dt = std::chrono::duration<double>(now - LastFrame()).count();
    // Takes the real wake time, not the planned one, so a late frame shifts the schedule instead
    // of causing a burst of frames to catch up.
    LastFrame() = now;
    // After a pause of 2 seconds the loop is told that 0.1 passed.
    quorvel::engine::Loop::Frame(static_cast<float>(std::min(dt, 0.1)));
}
}  // namespace

bool FramesUntil(const std::function<bool()>& done, double seconds) {
    auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                             std::chrono::duration<double>(seconds));
    // The condition is tested before the deadline, so one that already holds gives true even with
    // zero seconds. Both are looked at only between frames, so a long frame can overrun the
    // deadline.
    while (!done()) {
        if (SteadyClock::now() > deadline)
            return false;
        OneFrame();
    }
    return true;
}

void FramesFor(double seconds) {
    FramesUntil([] { return false; }, seconds);
}

int ReadCounter(const std::string& name, int fallback) {
    auto text = quorvel::engine::DataFolder::Read(name);
    if (!text || text->empty())
        return fallback;
    // stoi throws when the text does not start with a number or the number does not fit an int;
    // both read as the fallback.
    try {
        return std::stoi(*text);
    } catch (const std::exception&) {
        return fallback;
    }
}

bool WriteCounter(const std::string& name, int value) {
    return quorvel::engine::DataFolder::WriteAtomic(name, std::to_string(value));
}

}  // namespace chaosdriver
