// OpenAL voices for the sources that play, one OpenAL source each.
#include "quorvel/engine/browser/BrowserAudio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <emscripten.h>
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <cstdlib>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/store/Resources.h"

namespace quorvel::engine::browser {

// Plays the game's sound sources through OpenAL: Sync compares what a source asks for with the
// voice held for it, then starts, stops or re-levels that voice. Open must succeed first, since
// Sync does nothing without a context. Buffer decodes a clip on first use and keeps the result by
// name, so voices of the same clip share it. Teardown runs in reverse: voices go before the
// buffers, because OpenAL refuses to delete a buffer still attached to a source, and the context
// goes before its device.
BrowserAudio::~BrowserAudio() {
    for (auto& [s, v] : m_Voices) Stop(v);
    for (auto& [name, b] : m_Buffers)
        if (b) alDeleteBuffers(1, &b);
    if (m_Context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(m_Context));
    }
    if (m_Device) alcCloseDevice(static_cast<ALCdevice*>(m_Device));
}

bool BrowserAudio::Open() {
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
    if (!context) {
        Log::Warning("media: no audio in this browser; the game runs silent");
        if (device) alcCloseDevice(device);
        return false;
    }
    alcMakeContextCurrent(context);
    m_Device = device;
    m_Context = context;
    return true;
}

void BrowserAudio::ResumeAfterGesture() {
    EM_ASM({
        if (typeof AL === 'undefined' || !AL.contexts) return;
        for (var id in AL.contexts) {
            var c = AL.contexts[id];
            if (c && c.audioCtx && c.audioCtx.state === 'suspended') c.audioCtx.resume();
        }
    });
}

unsigned BrowserAudio::Buffer(const std::string& clip) {
    auto it = m_Buffers.find(clip);
    if (it != m_Buffers.end()) return it->second;
    unsigned buffer = 0;
    auto bytes = Resources::Read("game/sounds/" + clip + ".ogg");
    if (!bytes) {
        if (!clip.empty()) Log::Warning("media: no sound named " + clip);
    } else {
        int channels = 0, rate = 0;
        short* pcm = nullptr;
        int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(bytes->data()),
                                              static_cast<int>(bytes->size()), &channels, &rate, &pcm);
        if (frames > 0 && pcm && (channels == 1 || channels == 2)) {
            alGenBuffers(1, &buffer);
            // The decoder counts frames per channel, so 1000 stereo frames make 1000 * 2 * 2 =
            // 4000 bytes.
            alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm,
                         frames * channels * static_cast<int>(sizeof(short)), rate);
        } else {
            Log::Warning("media: cannot decode sound " + clip);
        }
        // The decoder allocates pcm with malloc and leaves freeing it to the caller; free accepts
        // a pcm that stayed null.
        std::free(pcm);
    }
    // A failure is stored as 0 too, so a missing or broken clip is read and logged once, and later
    // calls get 0 from the map.
    m_Buffers[clip] = buffer;
    return buffer;
}

bool BrowserAudio::Sounding(const Voice& v) const {
    if (!v.source) return false;
    ALint state = 0;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void BrowserAudio::Stop(Voice& v) {
    if (!v.source) return;
    alSourceStop(v.source);
    alDeleteSources(1, &v.source);
    // Zero marks a voice without a source, which makes a second Stop do nothing.
    v.source = 0;
}

void BrowserAudio::Sync(const std::vector<const SoundSource*>& sources) {
    if (!m_Context) return;
    // Voices of dead sources go first: a new source may be allocated at the same address and would
    // otherwise inherit the old voice's playCount.
    for (auto it = m_Voices.begin(); it != m_Voices.end();) {
        if (it->second.life.expired()) {
            Stop(it->second);
            it = m_Voices.erase(it);
        } else {
            ++it;
        }
    }
    for (const SoundSource* s : sources) {
        Voice& v = m_Voices[s];
        v.life = s->LifeToken();
        bool sounding = Sounding(v);
        bool want = s->isPlaying();
        // As in the window build: a new Play restarts the clip, a looping
        // source that stopped starts again, an ended one-shot stays ended.
        if (want && (s->playCount() != v.playCount || (!sounding && s->loop))) {
            Stop(v);
            // Recorded even when no buffer is found, so a one-shot without a usable clip is not
            // tried again until its playCount changes.
            v.playCount = s->playCount();
            if (unsigned b = Buffer(s->clip)) {
                alGenSources(1, &v.source);
                alSourcei(v.source, AL_BUFFER, static_cast<ALint>(b));
                alSourcei(v.source, AL_LOOPING, s->loop ? AL_TRUE : AL_FALSE);
                alSourcePlay(v.source);
            }
            sounding = v.source != 0;
        } else if (!want && sounding) {
            Stop(v);
            sounding = false;
        }
        if (sounding) alSourcef(v.source, AL_GAIN, std::clamp(s->volume, 0.0f, 1.0f));
    }
}

}  // namespace quorvel::engine::browser
