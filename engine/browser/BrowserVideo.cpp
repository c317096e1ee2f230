// The renderer's side of the page's video elements: one element per playing
// clip, its pictures copied into a texture as they change.
#include "quorvel/engine/browser/BrowserVideo.h"

#include <cstdlib>
#include <vector>

#include "quorvel/engine/core/Log.h"

extern "C" {
int qv_video_open(const char* names);
int qv_video_frame(int handle, unsigned texture, int* width, int* height);
char* qv_video_failure(int handle);
void qv_video_close(int handle);
}

namespace quorvel::engine::browser {

namespace {

// The files that may hold a clip, beside the page: a name with its own
// extension as it is, else the formats the window build also looks for.
std::string Candidates(const std::string& clip) {
    if (clip.find('.') != std::string::npos) return clip;
    return clip + ".mp4," + clip + ".webm";
}

std::string FailureOf(int handle) {
    char* text = qv_video_failure(handle);
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

}  // namespace

BrowserVideo::~BrowserVideo() {
    for (auto& [player, clip] : m_Clips) qv_video_close(clip->handle);
}

const media::Texture* BrowserVideo::Frame(const VideoPlayer& v, const media::Texture* still) {
    auto& slot = m_Clips[&v];
    if (!slot || slot->life.expired() || slot->name != v.clip) {
        if (slot) qv_video_close(slot->handle);
        slot = std::make_unique<Clip>();
        slot->life = v.LifeToken();
        slot->name = v.clip;
        slot->handle = qv_video_open(Candidates(v.clip).c_str());
    }
    Clip& c = *slot;
    if (c.failed) return still;
    int w = 0, h = 0;
    int got = qv_video_frame(c.handle, c.texture.valid() ? c.texture.id() : 0, &w, &h);
    if (got == 0 && w > 0 && h > 0 && (c.texture.width() != w || c.texture.height() != h)) {
        // Sized once from the element, then filled from it.
        std::vector<uint8_t> black(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
        for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
        c.texture.Upload(w, h, black.data());
        got = qv_video_frame(c.handle, c.texture.id(), &w, &h);
    }
    if (got < 0) {
        Log::Warning("media: video " + v.clip + " cannot be played here (" + FailureOf(c.handle) +
                     "); showing the title's still");
        c.failed = true;
        qv_video_close(c.handle);
        return still;
    }
    if (got > 0 && !c.shown) {
        c.shown = true;
        Log::Info("media: video " + v.clip + " plays in the page's video element");
    }
    if (!c.shown && v.elapsed() > FIRST_PICTURE_WAIT) {
        Log::Warning("media: video " + v.clip + " showed nothing in its first two seconds; showing the title's still");
        c.failed = true;
        qv_video_close(c.handle);
        return still;
    }
    return c.shown ? &c.texture : nullptr;
}

void BrowserVideo::Prune() {
    for (auto it = m_Clips.begin(); it != m_Clips.end();) {
        if (it->second->life.expired() || !it->first->isPlaying()) {
            qv_video_close(it->second->handle);
            it = m_Clips.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace quorvel::engine::browser
