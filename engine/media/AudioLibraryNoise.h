// Keeps the sound library's own error printing off the terminal: on a
// machine without a sound card it writes a screenful of lines to stderr
// before SDL reports the one failure that matters, which the mixer logs.
#pragma once

namespace quorvel::engine::media {

/// Call before the audio subsystem opens; safe to call more than once.
void QuietAudioLibraryMessages();

}  // namespace quorvel::engine::media
