// Reads the hookup's note every frame: a text assignment, no allocation
// while the note stays the same.
#include "game/ConnectionBadge.h"

#include "game/ServiceHookup.h"

namespace defusal {

void ConnectionBadge::Update() {
    if (!label)
        return;
    std::string note = ServiceHookup::current().connectionNote();
    label->shown = !note.empty();
    if (label->text != note)
        label->text = std::move(note);
}

}  // namespace defusal
