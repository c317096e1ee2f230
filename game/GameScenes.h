// The scenes of the defusal game as scene builders: the title (opened
// first, its intro video leads to the game), the game and the nickname scene.
#pragma once

#include "game/GameHooks.h"

namespace defusal {

inline constexpr const char* SCENE_TITLE = "Title";
inline constexpr const char* SCENE_GAME = "SampleScene";
inline constexpr const char* SCENE_NICKNAME = "IDSelection";

/// Registers the three scenes with the scene manager; a later call replaces
/// the hooks that the game scenes built from then on get.
void registerGameScenes(GameHooks hooks = {});

void buildTitleScene();
void buildGameScene(const GameHooks& hooks);
void buildNicknameScene();

}  // namespace defusal
