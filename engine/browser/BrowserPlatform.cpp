// The browser platform's frame: input from the page's inbox, the engine's
// frame, then the same drawing as the window build on the WebGL 2 canvas.
#include "quorvel/engine/browser/BrowserPlatform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "quorvel/engine/browser/BrowserAudio.h"
#include "quorvel/engine/browser/BrowserFiles.h"
#include "quorvel/engine/browser/BrowserVideo.h"
#include "quorvel/engine/browser/IframeWebView.h"
#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/Input.h"
#include "quorvel/engine/core/InputField.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Screen.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/SoundSource.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/core/World.h"
#include "quorvel/engine/media/Canvas2D.h"
#include "quorvel/engine/media/Gl.h"
#include "quorvel/engine/media/SceneRenderer.h"
#include "quorvel/engine/media/Shader.h"
#include "quorvel/engine/media/UiRenderer.h"

extern "C" {
// Drives the game in the page: Open prepares storage, the GL context and the renderers, and Run
// hands Platform::Frame to the browser's loop. A frame refits the canvas when due, feeds the
// page's queued input to the engine and then runs Loop::Frame, whose presenter, set in Open, calls
// Draw. Draw sorts the world's components into lists for sound, scene and UI, and reports the
// visible text and the focused field back to the page. All of it shares the one g_Platform, which
// stays null until Open has succeeded.
void qv_input_install();
char* qv_input_take();
void qv_input_text_box(int on, float x, float y, float w, float h);
int qv_canvas_fit(int* width, int* height);
char* qv_query_parameter(const char* name);
char* qv_safe_area();
void qv_first_frame();
void qv_frame_cost(double ms);
void qv_screen_text(const char* text);
}

namespace quorvel::engine::browser {

namespace {

using media::Canvas2D;
using media::SceneItems;
using media::SceneRenderer;
using media::TextRenderer;
using media::TextureLibrary;
using media::UiItems;
using media::UiRenderer;

// Takes over a string that the page's side allocated with malloc: copies it, frees it, and turns
// null into an empty string.
std::string Taken(char* text) {
    if (!text) return "";
    std::string out(text);
    std::free(text);
    return out;
}

// Returns the first focused field in the world's object order, skipping destroyed and inactive
// objects, or null.
const InputField* FocusedField() {
    for (auto& o : World::Get().Objects()) {
        if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
        if (auto* f = o->GetComponent<InputField>(); f && f->focused()) return f;
    }
    return nullptr;
}

struct Platform {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = 0;
    Canvas2D canvas;
    TextRenderer text;
    TextureLibrary textures;
    SceneRenderer scene;
    // Built from the three members named here, so they must stay declared above it: members are
    // initialised in order of declaration.
    UiRenderer ui{canvas, text, textures};
    BrowserAudio audio;
    BrowserVideo video;
    std::function<void(float)> beforeFrame;
    double last = 0;
    double lastFrameMs = 0;
    bool drawn = false;
    int fitCountdown = 0;
    std::string screenText;

    // The shown labels and buttons, one a line in drawing order, handed to
    // the page when they change.
    void MirrorText(const UiItems& items, const std::vector<const TextLabel*>& worldLabels) {
        std::string text;
        for (const TextLabel* l : worldLabels)
            if (l->shown && !l->text.empty()) text += l->text + '\n';
        for (const TextLabel* l : items.labels)
            if (l->shown && !l->text.empty()) text += l->text + '\n';
        // A button that shows only an icon is named by its object.
        for (const Button* b : items.buttons)
            if (b->visible) text += (b->label.empty() ? b->gameObject().name() : b->label) + '\n';
        for (const InputField* f : items.fields) text += f->text + '\n';
        // Draw calls this for each picture, so the comparison keeps unchanged text from crossing
        // to the page again. The stored text starts empty, so nothing is sent until something is
        // shown.
        if (text == screenText) return;
        screenText = text;
        qv_screen_text(text.c_str());
    }

    void Fit() {
        int w = 0, h = 0;
        qv_canvas_fit(&w, &h);
        // SetSize is called just for a real change, since Fit runs again and again with the same
        // size.
        if (w != Screen::width() || h != Screen::height()) Screen::SetSize(w, h);
        std::string safe = Taken(qv_safe_area());
        float t = 0, r = 0, b = 0, l = 0;
        // Insets are taken over when all four numbers parse; otherwise the previous ones stay.
        if (std::sscanf(safe.c_str(), "%f,%f,%f,%f", &t, &r, &b, &l) == 4) Screen::SetSafeInsets(t, r, b, l);
    }

    // Replays the page's queued input in order. The queue is a JSON array of arrays that start
    // with a kind, so ["d", 120, 300] becomes PointerDown(120, 300).
    void Events() {
        std::string text = Taken(qv_input_take());
        if (text.empty()) return;
        // With exceptions off, broken text gives a discarded value, which is no array and ends the
        // method on the next line.
        auto events = nlohmann::json::parse(text, nullptr, false);
        if (!events.is_array()) return;
        static const std::pair<const char*, Key> KEYS[] = {{"Return", Key::Return},   {"Escape", Key::Escape},
                                                           {"Backspace", Key::Backspace}, {"Left", Key::Left},
                                                           {"Right", Key::Right},     {"Up", Key::Up},
                                                           {"Down", Key::Down}};
        for (const auto& e : events) {
            // A malformed entry is skipped by itself, so the rest of the queue still counts.
            if (!e.is_array() || e.empty() || !e[0].is_string()) continue;
            const std::string kind = e[0].get<std::string>();
            // A missing or non-numeric coordinate reads as 0 instead of throwing.
            auto num = [&](size_t i) { return e.size() > i && e[i].is_number() ? e[i].get<float>() : 0.0f; };
            if (kind == "d") Input::PointerDown(num(1), num(2));
            else if (kind == "m") Input::PointerMove(num(1), num(2));
            else if (kind == "u") Input::PointerUp(num(1), num(2));
            else if (kind == "tap") {
                // Space plays the part of a tap, as in the window build.
                if (FocusedField()) continue;
                // The press lands in the middle of the screen: at 1280 by 720 that is (640, 360).
                float x = static_cast<float>(Screen::width()) / 2, y = static_cast<float>(Screen::height()) / 2;
                Input::PointerDown(x, y);
                Input::PointerUp(x, y);
            } else if (kind == "t" && e.size() > 1 && e[1].is_string()) {
                Input::TextInput(e[1].get<std::string>());
            } else if (kind == "k" && e.size() > 1 && e[1].is_string()) {
                for (auto& [name, key] : KEYS)
                    if (e[1].get<std::string>() == name) Input::KeyDown(key);
            }
        }
    }

    void Draw() {
        SceneItems scene3d;
        UiItems ui2d;
        std::vector<const SoundSource*> sounds;
        for (auto& o : World::Get().Objects()) {
            if (o->IsDestroyed()) continue;
            for (auto& c : o->components()) {
                Component* p = c.get();
                if (auto* s = dynamic_cast<SoundSource*>(p)) {
                    // Collected before the active check below: Sync leaves a living source's voice
                    // alone when the source is not listed, so one on a deactivated object would
                    // sound on even after it stopped playing.
                    sounds.push_back(s);
                    continue;
                }
                if (!o->activeInHierarchy()) continue;
                if (auto* m = dynamic_cast<MeshRenderer*>(p)) scene3d.meshes.push_back(m);
                else if (auto* l = dynamic_cast<TextLabel*>(p)) (l->worldSpace ? scene3d.worldLabels : ui2d.labels).push_back(l);
                else if (auto* fx = dynamic_cast<ParticleEffect*>(p)) scene3d.effects.push_back(fx);
                else if (auto* b = dynamic_cast<Button*>(p)) ui2d.buttons.push_back(b);
                else if (auto* f = dynamic_cast<InputField*>(p)) ui2d.fields.push_back(f);
                else if (auto* i = dynamic_cast<RawImage*>(p)) ui2d.images.push_back(i);
                else if (auto* v = dynamic_cast<VideoPlayer*>(p)) ui2d.videos.push_back(v);
            }
        }
        audio.Sync(sounds);
        int w = Screen::width(), h = Screen::height();
        glViewport(0, 0, w, h);
        scene.Draw(scene3d, w, h, text, canvas);
        canvas.Begin(w, h);
        if (float flash = SceneRenderer::FlashAmount(scene3d); flash > 0) {
            // Additive blending makes the flash brighten the picture under it; the call after the
            // panel restores ordinary alpha blending, which the UI drawn next would otherwise
            // lack.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            canvas.Panel({0, 0, static_cast<float>(w), static_cast<float>(h)}, {1, 0.8f, 0.55f, flash});
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        // Clips come from the page's video elements; the title's still
        // stands in where one cannot play.
        ui.Draw(
            ui2d, [this](const VideoPlayer& v) { return video.Frame(v, textures.Get("title")); },
            Input::mousePosition(), Input::GetMouseButton(0), Time::realtimeSinceStartup());
        // Runs after ui.Draw because Frame hands out pointers to textures that Prune destroys
        // along with their clips.
        video.Prune();
        text.EndFrame();
        MirrorText(ui2d, scene3d.worldLabels);
        const InputField* f = FocusedField();
        if (f) {
            Rect r = f->layout.ScreenRect();
            // Sent for each picture while a field has focus, so the page's text box follows a
            // field that moves; the other branch turns it off.
            qv_input_text_box(1, r.x, r.y, r.width, r.height);
        } else {
            qv_input_text_box(0, 0, 0, 0, 0);
        }
    }

    void Frame() {
        double started = emscripten_get_now();
        // The count starts at 0, so the first frame fits at once; resetting it to 15 then makes
        // every 16th frame fit again.
        if (fitCountdown-- <= 0) {
            Fit();
            fitCountdown = 15;  // orientation changes show within a quarter second
        }
        // Events come after Fit, so a tap is centred on the current size, and before Loop::Frame,
        // so the engine sees the input in this same frame.
        Events();
        double now = Time::GetClock().Seconds();
        float dt = static_cast<float>(now - last);
        last = now;
        if (beforeFrame) beforeFrame(dt);
        Loop::Frame(dt);
        lastFrameMs = emscripten_get_now() - started;
        qv_frame_cost(lastFrameMs);
        // The page is told once, after the first Loop::Frame has returned.
        if (!drawn) {
            drawn = true;
            qv_first_frame();
        }
    }
};

Platform* g_Platform = nullptr;

}  // namespace

// Called by the page with its visibility. Checking App::paused first means a repeated report
// neither pauses nor resumes twice.
extern "C" EMSCRIPTEN_KEEPALIVE void qv_browser_visibility(int hidden) {
    // A hidden page gets no frames: what pausing stores is written now.
    if (hidden && !App::paused()) App::Pause();
    else if (!hidden && App::paused()) App::Resume();
}

bool BrowserPlatform::Open() {
    // A second call after success changes nothing and reports true.
    if (g_Platform) return true;
    // The folders and the commit hook are set before anything below can store a file, so no commit
    // misses IndexedDB.
    Settings::Set("data_dir", DATA_DIR);
    Settings::Set("resources", RESOURCES_DIR);
    BrowserFiles::PersistCommits();
    IframeWebView::InstallAsFactory();

    EmscriptenWebGLContextAttributes attrs;
    // Fills in defaults for every attribute, so it must come before the changes below.
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.depth = EM_TRUE;
    attrs.antialias = EM_FALSE;
    attrs.alpha = EM_FALSE;
    attrs.preserveDrawingBuffer = EM_TRUE;  // screenshots read the last frame
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = emscripten_webgl_create_context("#canvas", &attrs);
    // Valid handles are positive; zero and negative values mean failure.
    if (gl <= 0) {
        Log::Error("media: this browser has no WebGL 2; the game cannot be drawn");
        return false;
    }
    // GL calls act on the current context, so this must precede the Init calls, which build
    // shaders; SetEmbedded likewise comes before them.
    emscripten_webgl_make_context_current(gl);
    auto* p = new Platform();
    p->gl = gl;
    media::Shader::SetEmbedded(true);
    if (!p->canvas.Init() || !p->scene.Init()) {
        Log::Error("media: the renderer's shaders do not build");
        return false;
    }
    p->text.Init();
    // The result is not needed: without a context Sync returns at once and the game runs on
    // silently.
    p->audio.Open();
    qv_input_install();
    // Gives Screen its size before the first frame is run.
    p->Fit();
    Log::Info(std::string("media: ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + ", " +
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    // Assigned last, so after a failed Open both Run and the presenter find null and do nothing.
    g_Platform = p;
    Loop::SetPresenter([] {
        if (g_Platform) g_Platform->Draw();
    });
    return true;
}

void BrowserPlatform::Run(std::function<void(float)> beforeFrame) {
    if (!g_Platform) return;
    g_Platform->beforeFrame = std::move(beforeFrame);
    // Starting the clock here keeps loading time between Open and Run out of the first frame's dt.
    g_Platform->last = Time::GetClock().Seconds();
    // A rate of 0 follows the browser's animation frames, and the final 0 lets this call return
    // instead of unwinding the stack.
    emscripten_set_main_loop([] { g_Platform->Frame(); }, 0, 0);
}

std::string BrowserPlatform::QueryParameter(const std::string& name) { return Taken(qv_query_parameter(name.c_str())); }

// The byte length leaves out the terminator, hence the extra one. The memory comes from _malloc
// because Taken releases it with free.
EM_JS(char*, qv_page_origin, (), {
    var v = location.origin;
    var n = lengthBytesUTF8(v) + 1;
    var p = _malloc(n);
    stringToUTF8(v, p, n);
    return p;
});

std::string BrowserPlatform::Origin() { return Taken(qv_page_origin()); }

double BrowserPlatform::lastFrameMilliseconds() { return g_Platform ? g_Platform->lastFrameMs : 0; }

}  // namespace quorvel::engine::browser
