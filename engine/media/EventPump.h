// SDL events to engine input: mouse and touch to pointer events (in
// drawable pixels), Space to a tap when no text field has the focus,
// editing keys to key events, SDL text input (keyboard and input methods)
// to typed text, window size changes to the screen size. While a web view
// is shown, what falls on it goes to it instead.
#pragma once

#include <SDL.h>

#include "quorvel/engine/media/WebCompositor.h"

namespace quorvel::engine::media {

class EventPump {
public:
    EventPump(SDL_Window* window, WebCompositor& web) : m_Window(window), m_Web(web) {}

    /// Handles every pending event; false once the window was closed.
    bool Pump();
    /// Handles one event (tests inject theirs through SDL_PushEvent and Pump).
    void Handle(const SDL_Event& e);
    bool quit() const { return m_Quit; }
    /// Refreshes the engine's screen size from the drawable.
    void SyncScreenSize();
    /// Starts or stops SDL text input as a field (or a web page) wants typing.
    void UpdateTextInput();

private:
    void ToDrawable(int x, int y, float& ox, float& oy) const;
    void Tap();
    SDL_Window* m_Window;
    WebCompositor& m_Web;
    bool m_Quit = false;
};

}  // namespace quorvel::engine::media
