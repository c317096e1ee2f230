// The title scene and the registry of all three scenes.
#include "game/GameAssets.h"
#include "game/GameScenes.h"
#include "game/TitleCamera.h"
#include "quorvel/engine/core/Camera.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/VideoPlayer.h"

namespace defusal {

// Must run before the first LoadSceneNow, as both drivers do. Registering stores the builders
// without calling them here.
void registerGameScenes(GameHooks hooks) {
    quorvel::engine::SceneManager::Register(SCENE_TITLE, buildTitleScene);
    // The hooks are captured by value, so they outlast this call and serve every later build of
    // the game scene.
    quorvel::engine::SceneManager::Register(SCENE_GAME, [hooks] { buildGameScene(hooks); });
    quorvel::engine::SceneManager::Register(SCENE_NICKNAME, buildNicknameScene);
}

void buildTitleScene() {
    quorvel::engine::GameObject* cam = quorvel::engine::GameObject::Create("Main Camera");
    cam->AddComponent<quorvel::engine::Camera>()->background = {0, 0, 0, 1};
    auto* video = cam->AddComponent<quorvel::engine::VideoPlayer>();
    video->clip = assets::VIDEO_INTRO;
    video->clipLength = assets::VIDEO_INTRO_LENGTH;
    // TitleCamera waits to see the video playing, and nothing else here starts it.
    video->playOnAwake = true;
    video->layout = quorvel::engine::UiLayout::FullScreen();
    // With a null player TitleCamera would never load the game scene.
    cam->AddComponent<TitleCamera>()->player = video;
}

}  // namespace defusal
