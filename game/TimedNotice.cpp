// Game time, so a paused game keeps the message up and tests need no waits.
#include "game/TimedNotice.h"

#include "quorvel/engine/core/Time.h"

namespace defusal {

void TimedNotice::show(const std::string& text) {
    if (!label)
        return;
    label->text = text;
    label->shown = true;
    m_HideAt = quorvel::engine::Time::time() + seconds;
}

void TimedNotice::Update() {
    if (label && label->shown && quorvel::engine::Time::time() >= m_HideAt)
        label->shown = false;
}

}  // namespace defusal
