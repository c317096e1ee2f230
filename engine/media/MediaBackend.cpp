// The back end's frame: gather the component state, play sound, draw the
// scene, the UI and the web views, show the result.
#include "quorvel/engine/media/MediaBackend.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unordered_map>

#include "quorvel/engine/core/AudioOutput.h"
#include "quorvel/engine/core/Input.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Screen.h"
#include "quorvel/engine/core/SoundSource.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/core/World.h"
#include "quorvel/engine/media/Canvas2D.h"
#include "quorvel/engine/media/EventPump.h"
#include "quorvel/engine/media/Gl.h"
#include "quorvel/engine/media/SceneRenderer.h"
#include "quorvel/engine/media/Shader.h"
#include "quorvel/engine/media/UiRenderer.h"
#include "quorvel/engine/media/VideoDecoder.h"
#include "quorvel/engine/media/WebCompositor.h"
#include "quorvel/engine/store/Resources.h"

namespace quorvel::engine::media {

namespace {
// Runs the program's one window from opening to closing. Open creates the SDL window and GL
// context, starts the renderers, sound and event pump, and installs a presenter that the Loop
// calls. Present draws and swaps, while Screenshot draws and reads the pixels back; both go
// through Impl::Draw, which sorts the World's components into lists and hands them to sound,
// scene, UI and web views in that order. g_Backend is the shared instance: Open, Close and the
// presenter all test it, and it is set only when everything needed has been built.
MediaBackend* g_Backend = nullptr;

// What is kept for one VideoPlayer between frames. The map key is the player's address, which a
// later player may reuse, so the life token tells whether the entry still belongs to a living
// player.
struct VideoState {
    std::weak_ptr<void> life;
    std::string clip;
    std::unique_ptr<VideoDecoder> decoder;
    std::unique_ptr<Texture> texture;
    // Remembers a clip that could not be opened, so the search and the warning are not repeated on
    // every frame. It is cleared when the entry is reset for another clip or player.
    bool failed = false;
};
}  // namespace

// Members are built in the order written: ui and web are given canvas, text and textures, so those
// must stay declared above them.
struct MediaBackend::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    Canvas2D canvas;
    TextRenderer text;
    TextureLibrary textures;
    SceneRenderer scene;
    UiRenderer ui{canvas, text, textures};
    WebCompositor web{canvas, text};
    std::unique_ptr<EventPump> events;
    AudioMixer audio;
    std::unordered_map<const VideoPlayer*, VideoState> videos;
    double lastDraw = 0;

    ~Impl() {
        // Members are destroyed only after this body has run, when the context is gone, so the
        // video textures are dropped here first.
        videos.clear();
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        // SDL's video stays up: quitting it unloads the GL driver, which
        // keeps process-wide state it never frees, and a later Open would
        // load it all again.
    }

    // Gives the picture for the player's current time, or null when the clip failed or no pixels
    // are decoded yet. The UI renderer gets it as a callback from Draw.
    const Texture* VideoFrame(const VideoPlayer& v) {
        // A new entry starts with an empty weak pointer, which counts as expired, so first use and
        // a changed clip take the same setup path below.
        VideoState& st = videos[&v];
        if (st.life.expired() || st.clip != v.clip) {
            st = VideoState{};
            st.life = v.LifeToken();
            st.clip = v.clip;
            // Tries the name as written, then with each ending. The first regular file ends the
            // search even when the decoder cannot open it, so a broken "intro.mp4" is not followed
            // by a try at "intro.webm".
            for (std::string name : {v.clip, v.clip + ".mp4", v.clip + ".webm"}) {
                std::string p = Resources::FullPath("game/video/" + name);
                if (!p.empty() && std::filesystem::is_regular_file(p)) {
                    st.decoder = std::make_unique<VideoDecoder>();
                    if (!st.decoder->Open(p)) st.decoder.reset();
                    break;
                }
            }
            if (!st.decoder) {
                Log::Warning("media: video " + v.clip + " cannot be played; showing black");
                st.failed = true;
            }
        }
        if (st.failed) return nullptr;
        // Uploads only when SeekTo returns true or no texture exists yet; otherwise the texture
        // from an earlier frame is used again.
        if (st.decoder->SeekTo(v.elapsed()) || !st.texture) {
            if (st.decoder->rgba().empty()) return nullptr;
            if (!st.texture) st.texture = std::make_unique<Texture>();
            st.texture->Upload(st.decoder->width(), st.decoder->height(), st.decoder->rgba().data());
        }
        return st.texture.get();
    }

    // Draws one frame into the back buffer without showing it; the swap is left to Present. Later
    // passes cover earlier ones: scene, flash, UI, then web views.
    void Draw() {
        auto t0 = std::chrono::steady_clock::now();
        SceneItems scene3d;
        UiItems ui2d;
        std::vector<const SoundSource*> sounds;
        std::vector<WebView*> webViews;
        for (auto& o : World::Get().Objects()) {
            if (o->IsDestroyed()) continue;
            for (auto& c : o->components()) {
                Component* p = c.get();
                if (auto* s = dynamic_cast<SoundSource*>(p)) {
                    sounds.push_back(s);  // sound follows its state, shown or not
                    continue;
                }
                if (!o->activeInHierarchy()) continue;
                // The first type that matches takes the component, so it lands in one list at
                // most. The lists hold plain pointers and last only for this call.
                if (auto* m = dynamic_cast<MeshRenderer*>(p)) scene3d.meshes.push_back(m);
                else if (auto* l = dynamic_cast<TextLabel*>(p)) (l->worldSpace ? scene3d.worldLabels : ui2d.labels).push_back(l);
                else if (auto* fx = dynamic_cast<ParticleEffect*>(p)) scene3d.effects.push_back(fx);
                else if (auto* b = dynamic_cast<Button*>(p)) ui2d.buttons.push_back(b);
                else if (auto* f = dynamic_cast<InputField*>(p)) ui2d.fields.push_back(f);
                else if (auto* i = dynamic_cast<RawImage*>(p)) ui2d.images.push_back(i);
                else if (auto* v = dynamic_cast<VideoPlayer*>(p)) ui2d.videos.push_back(v);
                else if (auto* w = dynamic_cast<WebView*>(p); w && w->enabled) webViews.push_back(w);
            }
        }
        // Drops entries whose player is gone, and their decoder and texture with them, since the
        // map itself does not notice a player's end.
        std::erase_if(videos, [](const auto& kv) { return kv.second.life.expired() && !kv.second.clip.empty(); });
        audio.Sync(sounds);

        // Comes before the size is read, so that the passes below all work with the same, current
        // size.
        events->SyncScreenSize();
        int w = Screen::width(), h = Screen::height();
        scene.Draw(scene3d, w, h, text, canvas);
        canvas.Begin(w, h);
        if (float flash = SceneRenderer::FlashAmount(scene3d); flash > 0) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);  // the flash adds light
            canvas.Panel({0, 0, static_cast<float>(w), static_cast<float>(h)}, {1, 0.8f, 0.55f, flash});
            // GL keeps a blend mode until it is changed, so ordinary alpha blending is put back
            // before the UI is drawn.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        double now = Time::realtimeSinceStartup();
        // Video frames are decoded and uploaded from inside this call, so their cost counts
        // towards lastDraw.
        ui.Draw(ui2d, [this](const VideoPlayer& v) { return VideoFrame(v); }, Input::mousePosition(),
                Input::GetMouseButton(0), now);
        web.Draw(webViews, now);
        // Follows the web views because they draw with the same text renderer.
        text.EndFrame();
        events->UpdateTextInput();
        lastDraw = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

MediaBackend::MediaBackend(std::unique_ptr<Impl> impl) : m_Impl(std::move(impl)) {}
// Defined here because the unique_ptr needs the complete Impl to delete it.
MediaBackend::~MediaBackend() = default;

MediaBackend* MediaBackend::Get() { return g_Backend; }

// When a back end is already open it is returned and the new options are ignored. Each early
// return after impl exists destroys it, which also closes a window or context made so far, so Open
// can be tried again.
MediaBackend* MediaBackend::Open(const MediaOptions& o) {
    if (g_Backend) return g_Backend;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error(std::string("media: no video: ") + SDL_GetError());
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | (o.resizable ? SDL_WINDOW_RESIZABLE : 0) |
                   (o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN) |
                   (o.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // SDL reads these attributes when it creates the window and context, so they are set before
    // either.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    // Desktop GL 3.3 core first; GLES 3 where that is all there is.
    const struct { int profile, major, minor; bool gles; } tries[] = {
        {SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, false}, {SDL_GL_CONTEXT_PROFILE_ES, 3, 0, true}};
    // Each try makes its own window, because the profile and version have to be set before the
    // window is created. Failing to get a window ends the loop; only a failed context moves on to
    // GLES.
    for (auto& t : tries) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, t.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, t.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, t.minor);
        impl->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                                        o.height, flags);
        if (!impl->window) break;
        impl->gl = SDL_GL_CreateContext(impl->window);
        if (impl->gl) {
            // Must come before canvas.Init and scene.Init, which build shaders for the kind of
            // context chosen here.
            Shader::SetEmbedded(t.gles);
            break;
        }
        SDL_DestroyWindow(impl->window);
        // Cleared so that the check after the loop sees the failure and ~Impl does not destroy the
        // window twice.
        impl->window = nullptr;
    }
    if (!impl->window || !impl->gl) {
        Log::Error(std::string("media: no window with an OpenGL 3.3 or GLES 3 context: ") + SDL_GetError());
        return nullptr;
    }
    SDL_GL_MakeCurrent(impl->window, impl->gl);
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
    if (!impl->canvas.Init() || !impl->scene.Init()) {
        Log::Error("media: the renderer's shaders do not build");
        return nullptr;
    }
    impl->text.Init();
    impl->events = std::make_unique<EventPump>(impl->window, impl->web);
    impl->events->SyncScreenSize();
    // A missing sound device does not stop Open; the outcome is only passed on to AudioOutput.
    if (o.audio)
        AudioOutput::SetAvailable(impl->audio.Open(), "no sound device was found");
    Log::Info(std::string("media: ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + ", " +
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    // Uses plain new because the constructor is private and out of make_unique's reach. Close
    // deletes it.
    g_Backend = new MediaBackend(std::move(impl));
    Loop::SetPresenter([] {
        if (g_Backend) g_Backend->Present();
    });
    return g_Backend;
}

void MediaBackend::Close() {
    if (!g_Backend) return;
    // The presenter goes first, so the Loop holds no callback into a back end that is being
    // deleted.
    Loop::SetPresenter(nullptr);
    delete g_Backend;
    g_Backend = nullptr;
}

bool MediaBackend::PumpEvents() { return m_Impl->events->Pump(); }
bool MediaBackend::quitRequested() const { return m_Impl->events->quit(); }

void MediaBackend::Present() {
    m_Impl->Draw();
    SDL_GL_SwapWindow(m_Impl->window);
}

// Reads the back buffer straight after drawing, since its content is undefined once it has been
// swapped.
Image MediaBackend::Screenshot() {
    m_Impl->Draw();
    glFinish();
    Image img;
    img.width = Screen::width();
    img.height = Screen::height();
    std::vector<uint8_t> flipped(static_cast<size_t>(img.width) * img.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    img.rgba.resize(flipped.size());
    const size_t row = static_cast<size_t>(img.width) * 4;
    // GL returns the bottom row first and Image wants the top row first. At height 720, y 0 copies
    // GL row 719 and y 719 copies row 0.
    for (int y = 0; y < img.height; ++y)
        std::copy_n(flipped.data() + static_cast<size_t>(img.height - 1 - y) * row, row, img.rgba.data() + y * row);
    for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;  // the window is opaque
    return img;
}

AudioMixer& MediaBackend::audio() { return m_Impl->audio; }
bool MediaBackend::vsyncActive() const { return SDL_GL_GetSwapInterval() != 0; }
double MediaBackend::refreshRate() const {
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(m_Impl->window);
    // Falls back to 60 when the display is unknown, its mode cannot be read, or SDL reports a rate
    // of 0.
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}
Rect MediaBackend::LabelTextRect(const TextLabel& label) { return m_Impl->ui.LabelTextRect(label); }
std::string MediaBackend::rendererName() const { return reinterpret_cast<const char*>(glGetString(GL_RENDERER)); }
double MediaBackend::lastDrawSeconds() const { return m_Impl->lastDraw; }

}  // namespace quorvel::engine::media
