// SDL_mixer channels kept in step with the sound sources.
#include "quorvel/engine/media/AudioMixer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <filesystem>

#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/media/AudioLibraryNoise.h"
#include "quorvel/engine/store/Resources.h"

namespace quorvel::engine::media {

namespace {
constexpr int CHANNELS = 32;
}

AudioMixer::~AudioMixer() {
    if (!m_Open) return;
    Mix_HaltChannel(-1);
    for (auto& [name, chunk] : m_Clips)
        if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    // The decoders Mix_Init loaded stay loaded (as the GL driver does):
    // unloading them strands what they hold for the process.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioMixer::Open() {
    if (m_Open) return true;
    QuietAudioLibraryMessages();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("media: no audio (") + SDL_GetError() + "); the game runs silent");
        return false;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        Log::Warning(std::string("media: no audio (") + Mix_GetError() + "); the game runs silent");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(CHANNELS);
    m_Open = true;
    return true;
}

Mix_Chunk* AudioMixer::Clip(const std::string& name) {
    auto it = m_Clips.find(name);
    if (it != m_Clips.end()) return it->second;
    Mix_Chunk* chunk = nullptr;
    for (const char* ext : {".ogg", ".wav"}) {
        std::string p = Resources::FullPath("game/sounds/" + name + ext);
        if (!p.empty() && std::filesystem::exists(p)) {
            chunk = Mix_LoadWAV(p.c_str());
            if (!chunk) Log::Warning("media: cannot load sound " + p + ": " + Mix_GetError());
            break;
        }
    }
    if (!chunk && !name.empty()) Log::Warning("media: no sound named " + name);
    m_Clips[name] = chunk;
    return chunk;
}

void AudioMixer::Sync(const std::vector<const SoundSource*>& sources) {
    if (!m_Open) return;
    // Voices of destroyed sources stop with them.
    for (auto it = m_Voices.begin(); it != m_Voices.end();) {
        if (it->second.life.expired()) {
            if (it->second.channel >= 0) Mix_HaltChannel(it->second.channel);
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
        // A new Play restarts the clip; a looping source that lost its
        // channel starts again. A one-shot that ended before the state says
        // so is left alone.
        if (want && (s->playCount() != v.playCount || (!sounding && s->loop))) {
            if (sounding) Mix_HaltChannel(v.channel);
            v.channel = -1;
            v.playCount = s->playCount();
            v.clip = s->clip;
            if (Mix_Chunk* c = Clip(s->clip)) v.channel = Mix_PlayChannel(-1, c, s->loop ? -1 : 0);
            sounding = v.channel >= 0;
        } else if (!want && sounding) {
            Mix_HaltChannel(v.channel);
            v.channel = -1;
            sounding = false;
        }
        if (sounding)
            Mix_Volume(v.channel, static_cast<int>(std::clamp(s->volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
    }
}

// A channel that finished, or was taken over by another voice, no longer
// belongs to this one.
bool AudioMixer::Sounding(const Voice& v) const {
    if (!m_Open || v.channel < 0 || !Mix_Playing(v.channel)) return false;
    auto clip = m_Clips.find(v.clip);
    return clip != m_Clips.end() && clip->second && Mix_GetChunk(v.channel) == clip->second;
}

bool AudioMixer::IsPlaying(const SoundSource& source) const {
    auto it = m_Voices.find(&source);
    return it != m_Voices.end() && Sounding(it->second);
}

std::vector<std::string> AudioMixer::PlayingClips() const {
    std::vector<std::string> out;
    for (auto& [src, v] : m_Voices)
        if (!v.life.expired() && Sounding(v)) out.push_back(v.clip);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace quorvel::engine::media
