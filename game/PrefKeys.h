// The names of the game's own preferences in the engine's store, in one
// place: the game flow, the nickname scene and both command lines use them.
#pragma once

namespace defusal::prefkeys {

inline constexpr const char* HIGH_SCORE = "HighScore";
inline constexpr const char* AUDIO_ON = "AudioOn";
inline constexpr const char* NICK_NAME = "NickName";

}  // namespace defusal::prefkeys
