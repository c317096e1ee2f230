// A short message on screen that hides itself after a while (for a button
// that cannot do its job right now, such as the leaderboard offline).
#pragma once

#include <string>

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/TextLabel.h"

namespace defusal {

class TimedNotice : public quorvel::engine::Component {
public:
    quorvel::engine::TextLabel* label = nullptr;
    /// Game seconds the message stays.
    float seconds = 3;

    /// Shows `text` from now for `seconds`; a second call starts the time again.
    void show(const std::string& text);
    bool showing() const { return label && label->shown; }

    void Update() override;

private:
    double m_HideAt = 0;
};

}  // namespace defusal
