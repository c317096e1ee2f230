// Sound in the browser: the SoundSource components' state played through
// emscripten's OpenAL, which is Web Audio underneath. Clips are the game's
// Ogg Vorbis files, decoded once with stb_vorbis. Browsers start Web Audio
// only after a gesture, so the first tap resumes it; until then sound is
// silent and nothing fails.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorvel/engine/core/SoundSource.h"

namespace quorvel::engine::browser {

class BrowserAudio {
public:
    ~BrowserAudio();
    /// Opens the audio context; false (logged) means silence from here on.
    bool Open();
    /// Brings the voices in line with the sources of this frame.
    void Sync(const std::vector<const SoundSource*>& sources);
    /// Resumes the browser's audio (inside a gesture's event handler).
    static void ResumeAfterGesture();

private:
    unsigned Buffer(const std::string& clip);
    struct Voice {
        std::weak_ptr<void> life;
        unsigned source = 0;
        int playCount = 0;
    };
    bool Sounding(const Voice& v) const;
    void Stop(Voice& v);
    void* m_Device = nullptr;
    void* m_Context = nullptr;
    std::unordered_map<std::string, unsigned> m_Buffers;
    std::unordered_map<const SoundSource*, Voice> m_Voices;
};

}  // namespace quorvel::engine::browser
