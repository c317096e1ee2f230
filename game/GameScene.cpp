// The game scene "SampleScene". World layout (left-handed, y up): the six
// cables lie along z at y 0, spaced along x at the pliers' startX and stepX
// plus the 4 units from the pliers' pivot to their cutting point; the bomb
// lies under them; the camera looks at it from behind the first cable,
// high and tilted down, so the slide along z runs across the screen.
#include <string>

#include "game/AdsManager.h"
#include "game/BombModel.h"
#include "game/CableController.h"
#include "game/DynamiteController.h"
#include "game/GameAssets.h"
#include "game/GameScenes.h"
#include "game/LocalizationText.h"
#include "game/MainCameraController.h"
#include "game/MeshParts.h"
#include "game/PinzaController.h"
#include "game/ConnectionBadge.h"
#include "game/TimedNotice.h"
#include "game/Turntable.h"
#include "game/ZoomText.h"
#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/Camera.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/MeshRenderer.h"
#include "quorvel/engine/core/ParticleEffect.h"
#include "quorvel/engine/core/RawImage.h"
#include "quorvel/engine/core/SoundSource.h"
#include "quorvel/engine/core/TextLabel.h"

namespace defusal {

namespace {

using quorvel::engine::GameObject;
using quorvel::engine::Vector3;

constexpr float START_X = -4;
constexpr float STEP_X = 5;
constexpr float CUT_REACH_X = 4;  // pivot to cutting point of the pliers
constexpr float CABLES_MID_X = START_X + CUT_REACH_X + 2.5f * STEP_X;
const Vector3 CAMERA_POSITION = GAME_CAMERA_POSITION;
const Vector3 CAMERA_ANGLES = GAME_CAMERA_ANGLES;
constexpr float BOMB_Y = -7.5f;                    // the sticks' tops stay under the cables at y 0
const Vector3 TITLE_BOMB_POSITION{11, BOMB_Y, 0};  // on the mat, between the title and the prompt
constexpr float TITLE_BOMB_SCALE = 0.36f;
constexpr float PLIERS_ROLL = -55;  // degrees about their long axis, towards the camera

quorvel::engine::TextLabel* screenLabel(const std::string& name, GameObject* parent, const std::string& text,
                               quorvel::engine::UiLayout layout, float size,
                               quorvel::engine::TextAlign align = quorvel::engine::TextAlign::Center) {
    auto* l = GameObject::Create(name, parent)->AddComponent<quorvel::engine::TextLabel>();
    l->text = text;
    l->layout = layout;
    l->fontSize = size;
    l->align = align;
    return l;
}

// Fixed words are looked up in the localization table, keyed by the words
// themselves, so they read the same until a table gives them other texts.
quorvel::engine::TextLabel* localized(quorvel::engine::TextLabel* l) {
    l->gameObject().AddComponent<LocalizationText>(l->text);
    return l;
}

// A label in the world, in a plane facing the camera: `right` and `up` in
// the camera's own axes, `distance` along its view.
quorvel::engine::TextLabel* facingLabel(const std::string& name, const std::string& text, float right,
                               float up, float distance, float size,
                               quorvel::engine::TextAlign align = quorvel::engine::TextAlign::Center) {
    quorvel::engine::Quaternion rot = quorvel::engine::Quaternion::Euler(CAMERA_ANGLES);
    GameObject* o = GameObject::Create(name);
    o->transform().localPosition = CAMERA_POSITION + rot * Vector3{right, up, distance};
    o->transform().localRotation = rot;
    auto* l = o->AddComponent<quorvel::engine::TextLabel>();
    l->worldSpace = true;
    l->text = text;
    l->fontSize = size;
    l->align = align;
    return l;
}

quorvel::engine::SoundSource* sound(GameObject* parent, const std::string& name, const char* clip,
                           float length, bool loop) {
    auto* s = GameObject::Create(name, parent)->AddComponent<quorvel::engine::SoundSource>();
    s->clip = clip;
    s->clipLength = length;
    s->loop = loop;
    return s;
}

quorvel::engine::ParticleEffect* effect(const std::string& name, const char* kind, float duration,
                               quorvel::engine::Color color, Vector3 at) {
    GameObject* o = GameObject::Create(name);
    o->transform().localPosition = at;
    auto* e = o->AddComponent<quorvel::engine::ParticleEffect>();
    e->effect = kind;
    e->duration = duration;
    e->color = color;
    return e;
}

quorvel::engine::Button* titleButton(const std::string& name, const char* icon, float offsetX) {
    auto* b = GameObject::Create(name)->AddComponent<quorvel::engine::Button>();
    b->layout = {{1, 0}, {offsetX, 64}, {92, 92}};
    b->icon = icon;
    b->order = 10;
    return b;
}

// One pair of jaws on a pliers object: the lower jaw is the upper one
// mirrored. `roll` turns them about the pliers' long axis, which runs through
// the pivot and the cutting point, so the cut stays where it was.
void addJaws(GameObject* pliers, GameObject** up, GameObject** down, float roll = 0) {
    quorvel::engine::Material steel{"steel", {0.75f, 0.76f, 0.8f, 1}, 0.8f, 0};
    GameObject* body = GameObject::Create("Jaws", pliers);
    body->transform().SetLocalEulerAngles({roll, 0, 0});
    GameObject* u =
        meshPart("JawUp", body, assets::MESH_PLIERS, steel, {0, 0.25f, 0}, {1, 1, 1}, {0, 0, 20});
    GameObject* d = meshPart("JawDown", body, assets::MESH_PLIERS, steel, {0, -0.25f, 0},
                             {1, -1, 1}, {0, 0, -20});
    if (up)
        *up = u;
    if (down)
        *down = d;
}

DynamiteController* buildBomb() {
    GameObject* bomb = GameObject::Create("Dynamite");
    auto* dc = bomb->AddComponent<DynamiteController>();
    dc->inPosition = {CABLES_MID_X, BOMB_Y, 0};
    dc->outPosition = {CABLES_MID_X, BOMB_Y, 140};
    bomb->transform().localPosition = dc->inPosition;
    dc->cableMaterials = assets::cableMaterials();

    // The cables lie at y 0, above the bomb's centre.
    BombModel model = buildBombModel(bomb, -BOMB_Y, STEP_X);
    dc->cableGeometry = model.stubs;
    dc->timerText = model.timerText;
    return dc;
}

// The workbench the bomb lies on: a wooden top with a dark mat under the
// cables, so that all six colours stand out, over a dim floor.
void buildWorkbench() {
    GameObject* bench = GameObject::Create("Workbench");
    quorvel::engine::Material wood{"wood", {0.33f, 0.21f, 0.13f, 1}, 0.3f, 0};
    quorvel::engine::Material mat{"mat", {0.09f, 0.13f, 0.13f, 1}, 0.1f, 0};
    quorvel::engine::Material floor{"floor", {0.05f, 0.05f, 0.06f, 1}, 0.05f, 0};
    const float top = BOMB_Y - 1.0f;
    meshPart("Tabletop", bench, assets::MESH_BOX, wood, {22, top - 1.7f, 0}, {84, 3, 320});
    meshPart("Mat", bench, assets::MESH_BOX, mat, {CABLES_MID_X, top - 0.1f, 0}, {54, 0.2f, 80});
    for (float x : {-17.0f, 61.0f})
        for (float z : {-156.0f, 156.0f})
            meshPart("Leg", bench, assets::MESH_BOX, wood, {x, top - 20, z}, {4, 37, 4});
    meshPart("Floor", bench, assets::MESH_BOX, floor, {60, top - 38.5f, 0}, {900, 1, 900});
}

CableController* buildCable(int i) {
    const auto& colours = assets::cableMaterials();
    GameObject* root = GameObject::Create("Cable" + std::to_string(i));
    root->transform().localPosition = {START_X + CUT_REACH_X + STEP_X * i, 0, 0};
    auto* cc = root->AddComponent<CableController>();
    cc->cableMaterials = colours;
    for (int side = 0; side < 2; ++side) {
        std::string tag = side == 0 ? "L" : "R";
        GameObject* half = GameObject::Create("Cable" + tag, root);
        // Each half reaches 80 units from its origin towards the other; the
        // copper inside reaches 20 further, into the gap.
        GameObject* outer = meshPart("Cable" + tag + "Geometry", half, assets::MESH_CYLINDER,
                                     colours[0], {0, 0, 0}, {1.5f, 80, 1.5f}, {90, 0, 0});
        GameObject* inner =
            meshPart("CableInside" + tag, half, assets::MESH_CYLINDER, assets::copperMaterial(),
                     {0, 0, 0}, {0.95f, 20, 0.95f}, {90, 0, 0});
        if (side == 0) {
            cc->cableL = half;
            cc->cableLGeometry = outer;
            cc->cableInsideL = inner;
        } else {
            cc->cableR = half;
            cc->cableRGeometry = outer;
            cc->cableInsideR = inner;
        }
    }
    cc->setZCutPosition(0, 0);
    return cc;
}

}  // namespace

void buildGameScene(const GameHooks& hooks) {
    // The pliers and the bomb come before the camera: components update in
    // creation order, and the tap that starts a game in the controller's
    // Update must not also be read as a cut by the pliers in the same frame.
    GameObject* pinza = GameObject::Create("Pinza");
    pinza->transform().localPosition = {START_X, 0, 0};
    pinza->transform().SetLocalEulerAngles({0, 180, 0});  // jaws towards +x, onto the cable
    auto* pc = pinza->AddComponent<PinzaController>();
    pc->startX = START_X;
    pc->stepX = STEP_X;
    // Seen from the camera behind them the jaws would open edge-on; rolled
    // towards it they open in plain view and still close across the cable.
    addJaws(pinza, &pc->pinzaUp, &pc->pinzaDown, PLIERS_ROLL);
    pc->cutSound = pinza->AddComponent<quorvel::engine::SoundSource>();
    pc->cutSound->clip = assets::CLIP_SNIP;
    pc->cutSound->clipLength = assets::CLIP_SNIP_LENGTH;
    pc->sparksR =
        effect("SparksR", assets::EFFECT_SPARKS, assets::SPARKS_DURATION, {1, 0.85f, 0.3f, 1}, {});
    pc->sparksL =
        effect("SparksL", assets::EFFECT_SPARKS, assets::SPARKS_DURATION, {1, 0.6f, 0.2f, 1}, {});

    buildWorkbench();
    DynamiteController* bomb = buildBomb();
    CableController* cables[6];
    for (int i = 0; i < 6; ++i)
        cables[i] = buildCable(i);

    GameObject* ferma = GameObject::Create("PinzaFerma");
    ferma->transform().localPosition = {-6, BOMB_Y + 0.2f, -24};
    ferma->transform().SetLocalEulerAngles({90, 150, 0});  // lying flat on the bench
    addJaws(ferma, nullptr, nullptr);

    quorvel::engine::ParticleEffect* explosion =
        effect("Explosion", assets::EFFECT_EXPLOSION, assets::EXPLOSION_DURATION,
               {1, 0.6f, 0.1f, 1}, {CABLES_MID_X, 2, 0});

    // Screen: title artwork, the note, scores, prompts, device id.
    GameObject* title = GameObject::Create("Title");
    auto* art = title->AddComponent<quorvel::engine::RawImage>();
    art->texture = assets::TEX_TITLE;
    art->layout = {{0.5f, 0.32f}, {0, 0}, {760, 300}};

    GameObject* note = GameObject::Create("Note");
    auto* paper = note->AddComponent<quorvel::engine::RawImage>();
    paper->texture = assets::TEX_NOTE;
    paper->layout = {{0, 1}, {170, -120}, {300, 200}};
    localized(screenLabel("NoteText", note, "Cut inside\nthe copper zone",
                          {{0, 1}, {170, -120}, {260, 120}}, 26))
        ->order = 1;

    GameObject* scoreGroup = GameObject::Create("ScoreGroup");
    localized(screenLabel("ScoreCaption", scoreGroup, "SCORE", {{0, 0}, {140, 30}, {240, 30}}, 22));
    auto* current =
        screenLabel("CurrentScore", scoreGroup, "0", {{0, 0}, {140, 68}, {260, 48}}, 40);
    localized(
        screenLabel("HighScoreCaption", scoreGroup, "BEST", {{1, 0}, {-140, 30}, {240, 30}}, 22));
    auto* high = screenLabel("HighScore", scoreGroup, "0", {{1, 0}, {-140, 68}, {260, 48}}, 40);

    auto* tapToPlay = localized(
        screenLabel("TapToPlay", nullptr, "TAP TO PLAY", {{0.5f, 0.8f}, {0, 0}, {600, 70}}, 48));
    tapToPlay->gameObject().AddComponent<ZoomText>();
    auto* tapToContinue = localized(screenLabel("TapToContinue", nullptr, "TAP TO CONTINUE",
                                                {{0.5f, 0.9f}, {0, 0}, {600, 60}}, 40));
    tapToContinue->gameObject().AddComponent<ZoomText>();
    auto* deviceId = screenLabel("DeviceID", nullptr, "", {{0, 1}, {230, -16}, {440, 24}}, 14,
                                 quorvel::engine::TextAlign::Left);
    deviceId->color = {0.6f, 0.6f, 0.65f, 1};

    // The bomb on show behind the title: the game's bomb model on a slow
    // turntable further down the bench, lit by the same scene lights; it
    // comes and goes with the title.
    GameObject* showBomb = GameObject::Create("TitleBomb", title);
    showBomb->transform().localPosition = TITLE_BOMB_POSITION;
    showBomb->transform().localScale = {TITLE_BOMB_SCALE, TITLE_BOMB_SCALE, TITLE_BOMB_SCALE};
    showBomb->AddComponent<Turntable>()->degreesPerSecond = 14;
    BombModel shown = buildBombModel(showBomb, -BOMB_Y, STEP_X);
    for (int i = 0; i < 6; ++i)
        for (GameObject* part :
             {shown.stubs[i], &shown.stubs[i]->transform().children()[0]->gameObject()})
            part->GetComponent<quorvel::engine::MeshRenderer>()->material = assets::cableMaterials()[i];
    shown.timerText->text = "60:00";

    // World labels: the bomb caption and the result board.
    auto* bombInfo = facingLabel("BombInfo", "", 0, 12, 34, 3);
    auto* scoreInfo = localized(facingLabel("ScoreInfo", "BOOM! YOUR RESULT", 0, 8, 30, 3.2f));
    const char* captions[4] = {"Cables 0 x 1000", "Precision bonus", "Time bonus", "Total"};
    quorvel::engine::TextLabel* lines[4];
    quorvel::engine::TextLabel* values[4];
    for (int i = 0; i < 4; ++i) {
        std::string tag(1, static_cast<char>('A' + i));
        float up = 3.5f - 3.5f * i;
        lines[i] =
            facingLabel("ScoreLine" + tag, captions[i], -15, up, 30, 2.4f, quorvel::engine::TextAlign::Left);
        values[i] =
            facingLabel("ScoreValue" + tag, "0", 15, up, 30, 2.4f, quorvel::engine::TextAlign::Right);
        if (i > 0)
            localized(lines[i]);  // the first line carries a count
    }

    // An opaque panel behind the board: it hides the explosion behind it
    // (depth), so the lines stay readable through the flash.
    GameObject* panel = GameObject::Create("ResultPanel");
    {
        quorvel::engine::Quaternion rot = quorvel::engine::Quaternion::Euler(CAMERA_ANGLES);
        panel->transform().localPosition = CAMERA_POSITION + rot * Vector3{0, 0.6f, 31};
        panel->transform().localRotation = rot;
        quorvel::engine::Material face{"board_panel", {0.07f, 0.08f, 0.1f, 1}, 0, 0.35f};
        quorvel::engine::Material rim{"board_rim", {0.8f, 0.45f, 0.1f, 1}, 0, 0.2f};
        meshPart("PanelFace", panel, assets::MESH_BOX, face, {0, 0, 0}, {43, 21, 0.2f});
        meshPart("PanelRim", panel, assets::MESH_BOX, rim, {0, 0, 0.15f}, {43.8f, 21.8f, 0.2f});
    }

    GameObject* audio = GameObject::Create("Audio");
    auto* music = sound(audio, "Music", assets::CLIP_MUSIC, assets::CLIP_MUSIC_LENGTH, true);
    auto* titleMusic =
        sound(audio, "TitleMusic", assets::CLIP_TITLE_MUSIC, assets::CLIP_TITLE_MUSIC_LENGTH, true);
    auto* tickTock =
        sound(audio, "TickTock", assets::CLIP_TICKTOCK, assets::CLIP_TICKTOCK_LENGTH, true);
    auto* boom = sound(audio, "ExplosionSound", assets::CLIP_EXPLOSION,
                       assets::CLIP_EXPLOSION_LENGTH, false);

    // The screen-wide tap control sits under the title buttons.
    auto* tap = GameObject::Create("TapControl")->AddComponent<quorvel::engine::Button>();
    tap->layout = quorvel::engine::UiLayout::FullScreen();
    tap->order = -100;
    tap->visible = false;
    auto* audioButton = titleButton("AudioButton", "", -64);
    auto* audioImage = audioButton->gameObject().AddComponent<quorvel::engine::RawImage>();
    audioImage->layout = audioButton->layout;
    audioImage->order = 11;
    auto* boardButton = titleButton("LeaderboardButton", assets::TEX_LEADERBOARD, -172);
    auto* renameButton = titleButton("RenameButton", assets::TEX_RENAME, -280);

    // Low in the middle, between "TAP TO PLAY" and the device id: clear of
    // the title artwork and the buttons, and wide enough for a sentence.
    auto* noticeLabel =
        screenLabel("TitleNotice", nullptr, "", {{0.5f, 1}, {0, -76}, {1000, 34}}, 22);
    noticeLabel->color = {1, 0.85f, 0.45f, 1};
    noticeLabel->shown = false;
    auto* notice = noticeLabel->gameObject().AddComponent<TimedNotice>();
    notice->label = noticeLabel;

    GameObject* camObj = GameObject::Create("Main Camera");
    camObj->transform().localPosition = CAMERA_POSITION;
    camObj->transform().SetLocalEulerAngles(CAMERA_ANGLES);
    camObj->AddComponent<quorvel::engine::Camera>();
    auto* game = camObj->AddComponent<MainCameraController>();
    game->hooks = hooks;
    camObj->AddComponent<AdsManager>();
    game->alphaAmp = 0.25f;
    game->betaAmp = 0.18f;
    game->gammaAmp = 0.35f;
    game->alphaStep = 0.011f;
    game->betaStep = 0.017f;
    game->gammaStep = 0.007f;
    game->audioOnTex = assets::TEX_AUDIO_ON;
    game->audioOffTex = assets::TEX_AUDIO_OFF;
    game->audioRAWImage = audioImage;
    game->changeNickButton = &renameButton->gameObject();
    game->scoreBoardButton = &boardButton->gameObject();
    game->toggleAudioButton = &audioButton->gameObject();
    game->scoreGroup = scoreGroup;
    game->deviceIDText = deviceId;
    game->titleNotice = notice;
    game->resultPanel = panel;
    game->highScoreText = high;
    game->currentScoreText = current;
    game->pinzaFerma = ferma;
    game->note = note;
    game->title = title;
    game->dynamite = &bomb->gameObject();
    game->pinza = pinza;
    for (int i = 0; i < 6; ++i)
        game->cable[i] = &cables[i]->gameObject();
    game->explosion = explosion;
    game->explosionSound = boom;
    game->music = music;
    game->titleMusic = titleMusic;
    game->tickTock = tickTock;
    game->bombInfo = bombInfo;
    game->scoreInfo = scoreInfo;
    game->scoreLineA = lines[0];
    game->scoreLineB = lines[1];
    game->scoreLineC = lines[2];
    game->scoreLineD = lines[3];
    game->scoreValueA = values[0];
    game->scoreValueB = values[1];
    game->scoreValueC = values[2];
    game->scoreValueD = values[3];
    game->tapToPlay = tapToPlay;
    game->tapToContinue = tapToContinue;

    tap->onClick = [game] { game->generateClick(); };
    audioButton->onClick = [game] { game->toggleAudio(); };
    boardButton->onClick = [game] { game->showScoreBoard(); };
    // Under the leaderboard button, and gone with it while a game is played.
    auto* badgeLabel = screenLabel("ConnectionNote", &boardButton->gameObject(), "",
                                   {{1, 0}, {-172, 120}, {200, 20}}, 14);
    badgeLabel->color = {0.8f, 0.85f, 0.95f, 1};
    badgeLabel->shown = false;
    badgeLabel->gameObject().AddComponent<ConnectionBadge>()->label = badgeLabel;
    renameButton->onClick = [game] { game->nickNameChange(); };
}

}  // namespace defusal
