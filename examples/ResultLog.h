// The feature tour's on-screen log: every call's result (the status texts
// and the lines the screen logs) as it comes, the newest at the bottom, and
// a listener for whoever else wants them (the headless tour prints them).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/TextLabel.h"

namespace examples {

class ResultLog : public quorvel::engine::Component {
public:
    struct Entry {
        bool ok = true;
        std::string text;
    };

    /// The rows that show the newest entries, top to bottom.
    std::vector<quorvel::engine::TextLabel*> rows;
    /// Sees every entry as it is added.
    std::function<void(const Entry&)> onEntry;

    void Add(bool ok, const std::string& text);
    const std::vector<Entry>& Entries() const { return m_Entries; }

    /// Lines logged while the screen is open join the log (a warning or an
    /// information line is a result, an error line a failure).
    void Awake() override;
    void OnDestroy() override;

private:
    void Show();
    std::vector<Entry> m_Entries;
    int m_Sink = -1;
};

}  // namespace examples
