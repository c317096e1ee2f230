// The scenes of the examples app: the screen chooser and one scene per
// example screen, as scene builders.
#pragma once

namespace examples {

inline constexpr const char* SCENE_CHOOSER = "Examples";
inline constexpr const char* SCENE_GUILDS = "QuorvelExampleGuilds";
inline constexpr const char* SCENE_FEATURES = "QuorvelExample";
inline constexpr const char* SCENE_SIZES = "QuorvelExampleSizes";
inline constexpr const char* SCENE_PRIVATE_CHANNEL = "QuorvelPrivateChannel";
/// The template that the guild screen clones once per member.
inline constexpr const char* TEMPLATE_MEMBER_ROW = "GuildMemberRow";

/// Registers the scenes and the member row template (idempotent).
void registerExampleScenes();

void buildChooserScene();
void buildGuildsScene();
void buildFeatureScene();
void buildSizesScene();
void buildPrivateChannelScene();

}  // namespace examples
