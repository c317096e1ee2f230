// Queued input events and the per-frame input state.
#include "quorvel/engine/core/Input.h"

#include <set>
#include <vector>

#include "quorvel/engine/core/Ui.h"

namespace quorvel::engine {

namespace {
// Collects input events as they are injected and applies them in one batch in BeginFrame, so that
// the state read through the getters holds still until the next batch. BeginFrame first clears
// what lasts a single frame, then replays the queue in order of arrival, updating the state and
// handing presses, releases, keys and text on to Ui. The held flag and the pointer position carry
// over from frame to frame.
enum class Kind { Down, Move, Up, Key, Text };
struct Event {
    Kind kind;
    float x = 0, y = 0;
    Key key = Key::Other;
    std::string text;
};
struct InputState {
    std::vector<Event> queue;
    bool held = false, down = false, up = false;
    Vector2 pos;
    std::set<Key> keys;
    std::string text;
};
InputState& S() {
    static InputState s;
    return s;
}
}  // namespace

void Input::PointerDown(float x, float y) { S().queue.push_back({Kind::Down, x, y, Key::Other, {}}); }
void Input::PointerMove(float x, float y) { S().queue.push_back({Kind::Move, x, y, Key::Other, {}}); }
void Input::PointerUp(float x, float y) { S().queue.push_back({Kind::Up, x, y, Key::Other, {}}); }
void Input::KeyDown(Key key) { S().queue.push_back({Kind::Key, 0, 0, key, {}}); }
void Input::TextInput(const std::string& utf8) {
    S().queue.push_back({Kind::Text, 0, 0, Key::Other, utf8});
}

// Only button 0 exists here; any other number reads as not pressed.
bool Input::GetMouseButtonDown(int button) { return button == 0 && S().down; }
bool Input::GetMouseButton(int button) { return button == 0 && S().held; }
bool Input::GetMouseButtonUp(int button) { return button == 0 && S().up; }
Vector2 Input::mousePosition() { return S().pos; }
bool Input::GetKeyDown(Key key) { return S().keys.count(key) > 0; }
const std::string& Input::inputString() { return S().text; }

void Input::BeginFrame() {
    InputState& s = S();
    s.down = s.up = false;
    s.keys.clear();
    s.text.clear();
    std::vector<Event> events;
    // Takes the events out before handling them: a UI handler that injects a new one adds it to
    // the empty queue for the next frame, instead of growing the vector being walked.
    events.swap(s.queue);
    for (auto& e : events) {
        switch (e.kind) {
            case Kind::Down:
                s.down = s.held = true;
                s.pos = {e.x, e.y};
                Ui::PointerDown(e.x, e.y);
                break;
            case Kind::Move:
                s.pos = {e.x, e.y};
                break;
            case Kind::Up:
                // A press and release in the same batch leave both down and up true but held
                // false, so a quick tap is still seen.
                s.up = true;
                s.held = false;
                s.pos = {e.x, e.y};
                Ui::PointerUp(e.x, e.y);
                break;
            case Kind::Key:
                // Repeats of a key within one frame merge in the set, while Ui gets each of them.
                s.keys.insert(e.key);
                Ui::Key(e.key);
                break;
            case Kind::Text:
                s.text += e.text;
                Ui::Text(e.text);
                break;
        }
    }
}

}  // namespace quorvel::engine
