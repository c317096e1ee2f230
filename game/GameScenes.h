// The scenes of the defusal game as scene builders: the title (opened
// first, its intro video leads to the game), the game and the nickname scene.
#pragma once

namespace defusal {

inline constexpr const char* SCENE_TITLE = "Title";
inline constexpr const char* SCENE_GAME = "SampleScene";
inline constexpr const char* SCENE_NICKNAME = "IDSelection";

/// Registers the three scenes with the scene manager (idempotent).
void registerGameScenes();

void buildTitleScene();
void buildGameScene();
void buildNicknameScene();

}  // namespace defusal
