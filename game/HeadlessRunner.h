// `defusal --headless`: the game on the fixed-step loop with no window, on a
// manual clock that moves one frame at a time, offline, writing one JSON
// object per line. Tests, replays, bots and the benchmark use it.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "game/GameEvents.h"
#include "game/HeadlessOptions.h"

namespace quorvel::engine {
class ManualClock;
}

namespace defusal {

class HeadlessBot;

struct HeadlessSummary {
    int games = 0;
    int highScore = 0;
    double gameSeconds = 0;
    long frames = 0;
};

class HeadlessRunner : public GameEvents {
public:
    HeadlessRunner(HeadlessOptions options, std::ostream& out);
    ~HeadlessRunner() override;

    /// Runs the whole session and writes its lines, the summary last.
    HeadlessSummary run();

    void onStateChanged(MainCameraController& game) override;
    void onStageStarted(MainCameraController& game) override;
    void onCut(MainCameraController& game, float z) override;
    void onBoard(MainCameraController& game) override;

    /// The whole command line of `defusal --headless`: usage and exit code 2
    /// on bad options, 0 after a run.
    static int main(const std::vector<std::string>& args, const std::string& program);

private:
    void onSceneLoaded(const std::string& name);
    void write(const std::string& line);
    void detach();
    void queueTaps(double frameEnd);
    bool waitingForever() const;

    HeadlessOptions m_Options;
    std::ostream& m_Out;
    std::shared_ptr<quorvel::engine::ManualClock> m_Clock;
    std::unique_ptr<HeadlessBot> m_Bot;
    size_t m_NextTap = 0;
    int m_Games = 0;
    bool m_Registered = false;
};

}  // namespace defusal
