// Every asset name the defusal scenes ask for (textures, clips, meshes,
// effects) and the six cable colours, in one place, so that the asset
// scripts and the window build make exactly these.
#pragma once

#include <array>

#include "quorvel/engine/core/MeshRenderer.h"

namespace defusal::assets {

// Textures (RawImage, Button icons).
inline constexpr const char* TEX_AUDIO_ON = "audio_on";
inline constexpr const char* TEX_AUDIO_OFF = "audio_off";
inline constexpr const char* TEX_LEADERBOARD = "leaderboard";
inline constexpr const char* TEX_RENAME = "rename";
inline constexpr const char* TEX_TITLE = "title";
inline constexpr const char* TEX_NOTE = "note";

// Sound clips (SoundSource) with the lengths the headless build assumes.
inline constexpr const char* CLIP_MUSIC = "music";
inline constexpr const char* CLIP_TITLE_MUSIC = "title_music";
inline constexpr const char* CLIP_TICKTOCK = "ticktock";
inline constexpr const char* CLIP_EXPLOSION = "explosion";
inline constexpr const char* CLIP_SNIP = "snip";
inline constexpr float CLIP_MUSIC_LENGTH = 60;
inline constexpr float CLIP_TITLE_MUSIC_LENGTH = 40;
inline constexpr float CLIP_TICKTOCK_LENGTH = 1;
inline constexpr float CLIP_EXPLOSION_LENGTH = 2.5f;
inline constexpr float CLIP_SNIP_LENGTH = 0.3f;

// The intro video of the title scene.
inline constexpr const char* VIDEO_INTRO = "intro";
inline constexpr float VIDEO_INTRO_LENGTH = 4;

// Particle effects; the explosion's duration is how long the exploding state lasts.
inline constexpr const char* EFFECT_EXPLOSION = "explosion";
inline constexpr const char* EFFECT_SPARKS = "sparks";
inline constexpr float EXPLOSION_DURATION = 2.5f;
inline constexpr float SPARKS_DURATION = 0.4f;

// Meshes (built into the media back end).
inline constexpr const char* MESH_BOX = "box";
inline constexpr const char* MESH_CYLINDER = "cylinder";
inline constexpr const char* MESH_SPHERE = "sphere";
inline constexpr const char* MESH_PLIERS = "pliers";

/// The cable colours by colour index 0-5; the cables and the bomb's stubs share them.
inline const std::array<quorvel::engine::Material, 6>& cableMaterials() {
    static const std::array<quorvel::engine::Material, 6> m{{
        {"cable_red", {0.86f, 0.12f, 0.10f, 1}, 0.5f, 0},
        {"cable_blue", {0.12f, 0.32f, 0.90f, 1}, 0.5f, 0},
        {"cable_yellow", {0.95f, 0.82f, 0.10f, 1}, 0.5f, 0},
        {"cable_green", {0.12f, 0.70f, 0.22f, 1}, 0.5f, 0},
        {"cable_white", {0.92f, 0.92f, 0.92f, 1}, 0.5f, 0},
        {"cable_purple", {0.55f, 0.18f, 0.75f, 1}, 0.5f, 0},
    }};
    return m;
}

/// The bare copper inside a cable, seen in the cut zone.
inline quorvel::engine::Material copperMaterial() {
    return {"copper", {0.85f, 0.50f, 0.20f, 1}, 0.8f, 0.1f};
}

}  // namespace defusal::assets
