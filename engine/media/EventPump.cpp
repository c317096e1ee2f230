// Event translation for the window build.
#include "quorvel/engine/media/EventPump.h"

#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Input.h"
#include "quorvel/engine/core/InputField.h"
#include "quorvel/engine/core/Screen.h"
#include "quorvel/engine/core/World.h"

namespace quorvel::engine::media {

namespace {

// Turns queued SDL events into engine input, with positions scaled from window units to drawable
// pixels. Pump drains the queue through Handle, which offers pointer events and typed text to the
// web views first and passes on to Input what they decline. Keys are stricter: while a web view is
// shown, none reach the engine. UpdateTextInput works apart from the events and compares the
// current focus with SDL's own text input state.
int Modifiers() {
    SDL_Keymod m = SDL_GetModState();
    return ((m & KMOD_ALT) ? WEBVIEW_ALT : 0) | ((m & KMOD_CTRL) ? WEBVIEW_CTRL : 0) |
           ((m & KMOD_GUI) ? WEBVIEW_META : 0) | ((m & KMOD_SHIFT) ? WEBVIEW_SHIFT : 0);
}

// Searches the world on each call and returns the first focused field, or null. Destroyed and
// inactive objects are passed over, so a hidden field cannot keep text input on or hold back the
// Space tap.
const InputField* FocusedField() {
    for (auto& o : World::Get().Objects()) {
        if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
        if (auto* f = o->GetComponent<InputField>(); f && f->focused()) return f;
    }
    return nullptr;
}

// Pairs an SDL key with the key name, physical code and number sent to a page. The two Enter keys
// share a name and the number 13 and differ only in code.
struct WebKey {
    SDL_Keycode sym;
    const char* key;
    const char* code;
    int keyCode;
};
// Keys that type no text but that a page needs.
const WebKey WEB_KEYS[] = {{SDLK_RETURN, "Enter", "Enter", 13},     {SDLK_KP_ENTER, "Enter", "NumpadEnter", 13},
                           {SDLK_BACKSPACE, "Backspace", "Backspace", 8}, {SDLK_DELETE, "Delete", "Delete", 46},
                           {SDLK_TAB, "Tab", "Tab", 9},             {SDLK_ESCAPE, "Escape", "Escape", 27},
                           {SDLK_LEFT, "ArrowLeft", "ArrowLeft", 37}, {SDLK_UP, "ArrowUp", "ArrowUp", 38},
                           {SDLK_RIGHT, "ArrowRight", "ArrowRight", 39}, {SDLK_DOWN, "ArrowDown", "ArrowDown", 40},
                           {SDLK_HOME, "Home", "Home", 36},         {SDLK_END, "End", "End", 35},
                           {SDLK_PAGEUP, "PageUp", "PageUp", 33},   {SDLK_PAGEDOWN, "PageDown", "PageDown", 34}};

// Keys without a case become Other, which Handle does not pass on.
Key EngineKey(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_SPACE: return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Return;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        default: return Key::Other;
    }
}

}  // namespace

// On a high-density display the drawable is larger than the window: with a window 800 wide and a
// drawable 1600 wide, x = 100 becomes 200. A window size of zero is replaced by 1 to keep the
// division valid.
void EventPump::ToDrawable(int x, int y, float& ox, float& oy) const {
    int ww = 1, wh = 1, dw = 1, dh = 1;
    SDL_GetWindowSize(m_Window, &ww, &wh);
    SDL_GL_GetDrawableSize(m_Window, &dw, &dh);
    ox = static_cast<float>(x) * static_cast<float>(dw) / static_cast<float>(ww > 0 ? ww : 1);
    oy = static_cast<float>(y) * static_cast<float>(dh) / static_cast<float>(wh > 0 ? wh : 1);
}

void EventPump::SyncScreenSize() {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m_Window, &dw, &dh);
    // A zero size is ignored, so the last usable screen size stays, and SetSize runs only on a
    // real change.
    if (dw > 0 && dh > 0 && (dw != Screen::width() || dh != Screen::height())) Screen::SetSize(dw, dh);
}

// Space plays the part of a tap: a press and release in the middle of the
// screen, where the screen-wide tap control lies under no other control.
void EventPump::Tap() {
    // This goes straight to Input; Handle gets here only when no web view is shown.
    float x = static_cast<float>(Screen::width()) / 2, y = static_cast<float>(Screen::height()) / 2;
    Input::PointerDown(x, y);
    Input::PointerUp(x, y);
}

bool EventPump::Pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    // A quit event does not stop the draining, and m_Quit is not reset, so later calls return
    // false as well.
    return !m_Quit;
}

void EventPump::Handle(const SDL_Event& e) {
    float x = 0, y = 0;
    switch (e.type) {
        case SDL_QUIT: m_Quit = true; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
                SyncScreenSize();
            else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !App::paused())
                App::Pause();
            else if (e.window.event == SDL_WINDOWEVENT_RESTORED && App::paused())
                App::Resume();
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            // A minimise and a background event can report the same change, so the state is
            // checked to avoid pausing twice.
            if (!App::paused()) App::Pause();
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            if (App::paused()) App::Resume();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT) break;
            ToDrawable(e.button.x, e.button.y, x, y);
            if (!m_Web.PointerDown(x, y, e.button.clicks, Modifiers())) Input::PointerDown(x, y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT) break;
            ToDrawable(e.button.x, e.button.y, x, y);
            if (!m_Web.PointerUp(x, y, e.button.clicks, Modifiers())) Input::PointerUp(x, y);
            break;
        case SDL_MOUSEMOTION:
            ToDrawable(e.motion.x, e.motion.y, x, y);
            if (!m_Web.PointerMove(x, y, Modifiers())) Input::PointerMove(x, y);
            break;
        case SDL_MOUSEWHEEL: {
            int mx = 0, my = 0;
            // The place to scroll is taken from SDL's current mouse state and scaled like the
            // other positions.
            SDL_GetMouseState(&mx, &my);
            ToDrawable(mx, my, x, y);
            // Flipped scrolling reports reversed values, and dir turns them back: a normal y of 1
            // and a flipped y of -1 both send -100.
            float dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            // SDL's positive y is away from the player, which scrolls a page up.
            m_Web.Wheel(x, y, dir * e.wheel.preciseX * 100, -dir * e.wheel.preciseY * 100);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            // Only the keys in the table are sent here, both on press and on release. Ordinary
            // characters reach the page through SDL_TEXTINPUT, so sending them here as well is not
            // needed.
            if (m_Web.anyShown()) {
                for (const WebKey& k : WEB_KEYS)
                    if (k.sym == e.key.keysym.sym) m_Web.Key(down, k.key, k.code, k.keyCode, Modifiers());
                break;
            }
            // The engine is told of presses only; releases matter just to web pages.
            if (!down) break;
            Key k = EngineKey(e.key.keysym.sym);
            // The repeat check makes a held Space tap once, and a focused field keeps Space for
            // typing. The key itself is still passed on below in either case.
            if (k == Key::Space && e.key.repeat == 0 && !FocusedField()) Tap();
            if (k != Key::Other) Input::KeyDown(k);
            break;
        }
        case SDL_TEXTINPUT:
            if (!m_Web.Text(e.text.text)) Input::TextInput(e.text.text);
            break;
        default: break;
    }
}

// Start and stop are called only when the wish and SDL's state differ, so repeated calls do not
// restart an input method in the middle of a word.
void EventPump::UpdateTextInput() {
    const InputField* f = FocusedField();
    bool want = f != nullptr || m_Web.anyShown();
    bool on = SDL_IsTextInputActive() == SDL_TRUE;
    if (want && !on) SDL_StartTextInput();
    if (!want && on) SDL_StopTextInput();
    if (f) {
        // Input methods place their candidate window next to the field.
        Rect r = f->layout.ScreenRect();
        SDL_Rect sr{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height)};
        SDL_SetTextInputRect(&sr);
    }
}

}  // namespace quorvel::engine::media
