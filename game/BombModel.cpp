// The stubs stand short and upright on a terminal strip along the plate's
// edge and end in a clip round their cable, so each reads as that cable's
// lead into the bomb rather than a loose stick.
#include "game/BombModel.h"

#include <string>

#include "game/GameAssets.h"
#include "game/MeshParts.h"

namespace defusal {

BombModel buildBombModel(quorvel::engine::GameObject* bomb, float cableHeight, float cableStep) {
    using quorvel::engine::Material;
    BombModel model;
    Material body{"bomb_body", {0.20f, 0.21f, 0.24f, 1}, 0.6f, 0};
    Material stick{"dynamite", {0.86f, 0.16f, 0.11f, 1}, 0.45f, 0.08f};
    Material tape{"tape", {0.07f, 0.07f, 0.08f, 1}, 0.2f, 0};
    Material housing{"timer_housing", {0.16f, 0.17f, 0.19f, 1}, 0.5f, 0};
    Material display{"timer_display", {0.06f, 0.01f, 0.01f, 1}, 0.9f, 0.15f};
    Material terminal{"terminal_strip", {0.12f, 0.12f, 0.13f, 1}, 0.35f, 0};
    Material screw{"terminal_screw", {0.78f, 0.62f, 0.3f, 1}, 0.9f, 0};
    // A soft contact shadow: two see-through layers, the inner one darker.
    Material shade{"contact_shadow", {0, 0, 0, 0.3f}, 0, 0};
    meshPart("Shadow", bomb, assets::MESH_BOX, shade, {0, -0.97f, 0}, {44, 0.02f, 29});
    meshPart("ShadowCore", bomb, assets::MESH_BOX, shade, {0, -0.96f, 0}, {41.5f, 0.02f, 26.5f});
    meshPart("BombBody", bomb, assets::MESH_BOX, body, {0, -0.4f, 0}, {40, 1.2f, 25});
    for (int i = 0; i < 3; ++i) {
        float x = -9.0f + 9.0f * i;
        meshPart("Stick" + std::to_string(i), bomb, assets::MESH_CYLINDER, stick, {x, 3.1f, 0},
                 {6, 9, 6}, {90, 0, 0});
        for (int band = -1; band <= 1; band += 2)
            meshPart("Tape" + std::to_string(i) + (band < 0 ? "L" : "R"), bomb,
                     assets::MESH_CYLINDER, tape, {x, 3.1f, 5.5f * band}, {6.25f, 0.9f, 6.25f},
                     {90, 0, 0});
    }
    meshPart("TimerPanel", bomb, assets::MESH_BOX, housing, {17.5f, 3.0f, 0}, {3, 5.5f, 15});

    // The strip runs along x beside the sticks, under every cable.
    const float plateTop = 0.2f, stripTop = 4.2f, stripZ = 11.0f;
    meshPart("TerminalStrip", bomb, assets::MESH_BOX, terminal,
             {0, (plateTop + stripTop) / 2, stripZ},
             {6 * cableStep + 1.5f, stripTop - plateTop, 2.4f});
    const float stubHalf = (cableHeight - stripTop) / 2;
    for (int i = 0; i < 6; ++i) {
        float x = cableStep * (static_cast<float>(i) - 2.5f);
        meshPart("Screw" + std::to_string(i), bomb, assets::MESH_CYLINDER, screw,
                 {x, stripTop + 0.05f, stripZ}, {1.9f, 0.1f, 1.9f});
        quorvel::engine::GameObject* stub = meshPart(
            "Stub" + std::to_string(i), bomb, assets::MESH_CYLINDER, assets::cableMaterials()[0],
            {x, stripTop + stubHalf, stripZ}, {1.3f, stubHalf, 1.3f});
        // A clip round the cable at the stub's top; its scale undoes the stub's.
        const float clip = 2.1f;
        meshPart("Clip" + std::to_string(i), stub, assets::MESH_SPHERE, assets::cableMaterials()[0],
                 {0, 1, 0}, {clip / 1.3f, clip / stubHalf, clip / 1.3f});
        model.stubs[i] = stub;
    }
    // The display faces the camera on top of its housing.
    quorvel::engine::Quaternion rot = quorvel::engine::Quaternion::Euler(GAME_CAMERA_ANGLES);
    quorvel::engine::GameObject* timer = quorvel::engine::GameObject::Create("TimerText", bomb);
    timer->transform().localPosition = {17.5f, 8.6f, 0};
    timer->transform().localRotation = rot;
    meshPart("TimerDisplay", timer, assets::MESH_BOX, display, {0, 0, 0.5f}, {15, 5.2f, 0.8f});
    auto* label = timer->AddComponent<quorvel::engine::TextLabel>();
    label->worldSpace = true;
    label->fontSize = 4.4f;
    label->color = {1, 0.22f, 0.16f, 1};
    label->text = "00:00";
    model.timerText = label;
    return model;
}

}  // namespace defusal
