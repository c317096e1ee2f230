// A listener for the moments of a game that a replay, a bot or a log wants
// to see; the game flow calls it after it has done the step's own work.
#pragma once

namespace defusal {

class MainCameraController;

class GameEvents {
public:
    virtual ~GameEvents() = default;
    /// `state` has just been set (also at scene start).
    virtual void onStateChanged(MainCameraController& game) = 0;
    /// A stage has just begun: its cables are shown and its timer restarted.
    virtual void onStageStarted(MainCameraController& game) = 0;
    /// A cut inside the zone at world z `z`, right after its precision bonus.
    virtual void onCut(MainCameraController& game, float z) = 0;
    /// The result board has just been filled.
    virtual void onBoard(MainCameraController& game) = 0;
};

}  // namespace defusal
