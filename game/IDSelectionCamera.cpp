// A rename is told to the service at once; a first nickname travels with
// the guest login at the next start of the game scene instead.
#include "game/IDSelectionCamera.h"

#include "game/GameScenes.h"
#include "game/MainCameraController.h"
#include "game/NicknameRule.h"
#include "game/PrefKeys.h"
#include "game/ServiceHookup.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/store/FilePrefs.h"

namespace defusal {

void IDSelectionCamera::Start() {
    if (!nickInputField)
        return;
    nickInputField->text = MainCameraController::nickName;
    nickInputField->ActivateInputField();
}

void IDSelectionCamera::doOKButton() {
    if (!nickInputField)
        return;
    std::string name = nickInputField->text;
    if (!acceptableNickname(name))
        return;
    quorvel::engine::FilePrefs& prefs = quorvel::engine::FilePrefs::Instance();
    // The game scene switched scrambling on already, but this scene can be
    // the first to write the store, and the file must never go out plain.
    prefs.SetScrambling(true);
    bool rename = prefs.HasKey(prefkeys::NICK_NAME);
    prefs.SetString(prefkeys::NICK_NAME, name);
    prefs.Flush();
    if (rename)
        ServiceHookup::current().setDisplayName(name);
    quorvel::engine::SceneManager::LoadScene(SCENE_GAME);
}

void IDSelectionCamera::doCancelButton() {
    quorvel::engine::SceneManager::LoadScene(SCENE_GAME);
}

}  // namespace defusal
