// A video that has not begun yet must not skip the title, so the end only
// counts after the video has been seen playing once.
#include "game/TitleCamera.h"

#include "quorvel/engine/core/SceneManager.h"

namespace defusal {

void TitleCamera::startGame() {
    quorvel::engine::SceneManager::LoadScene("SampleScene");
}

void TitleCamera::FixedUpdate() {
    bool playing = player && player->isPlaying();
    if (!started) {
        if (playing)
            started = true;
        return;
    }
    if (!playing)
        startGame();
}

}  // namespace defusal
