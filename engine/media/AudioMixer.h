// Plays what the SoundSource components say is playing, through SDL_mixer:
// a Play (a new playCount) starts the clip on a channel, a Stop or the end
// of a non-looping source halts it, the volume follows every frame. Clips
// are resources/game/sounds/<clip>.ogg (or .wav). When the audio device
// cannot be opened the game runs silent; nothing fails.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorvel/engine/core/SoundSource.h"

struct Mix_Chunk;

namespace quorvel::engine::media {

class AudioMixer {
public:
    ~AudioMixer();
    /// Opens the audio device; false (logged once) means silence from here on.
    bool Open();
    bool opened() const { return m_Open; }
    /// Brings the mixer in line with the sources of this frame.
    void Sync(const std::vector<const SoundSource*>& sources);
    /// Whether the mixer is playing this source's clip now.
    bool IsPlaying(const SoundSource& source) const;
    /// Clips playing now, by name (for tests and diagnostics).
    std::vector<std::string> PlayingClips() const;

private:
    Mix_Chunk* Clip(const std::string& name);
    struct Voice {
        std::weak_ptr<void> life;
        int channel = -1;
        int playCount = 0;
        std::string clip;
    };
    bool Sounding(const Voice& v) const;
    bool m_Open = false;
    std::unordered_map<std::string, Mix_Chunk*> m_Clips;
    std::unordered_map<const SoundSource*, Voice> m_Voices;
};

}  // namespace quorvel::engine::media
