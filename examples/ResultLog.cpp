// The sink runs inside Log's own call, so it only appends; it never logs.
#include "examples/ResultLog.h"

#include "examples/ExampleUi.h"

namespace examples {

void ResultLog::Add(bool ok, const std::string& text) {
    // The entry is stored before the rows are redrawn and the listener is called, so both already
    // see it. The listener gets a reference into the vector, which a later Add may move; it must
    // copy what it wants to keep.
    m_Entries.push_back({ok, text});
    Show();
    if (onEntry)
        onEntry(m_Entries.back());
}

void ResultLog::Show() {
    size_t shown = std::min(rows.size(), m_Entries.size());
    // With 8 entries and 5 rows, first is 3 and the rows show entries 3 to 7. With 2 entries,
    // first is 0 and the last three rows are cleared.
    size_t first = m_Entries.size() - shown;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i])
            continue;
        if (i < shown) {
            const Entry& e = m_Entries[first + i];
            rows[i]->text = e.text;
            rows[i]->color = e.ok ? ExampleUi::TEXT_COLOR : ExampleUi::FAILURE_COLOR;
        } else {
            rows[i]->text.clear();
        }
    }
}

void ResultLog::Awake() {
    m_Sink = quorvel::engine::Log::AddSink(
        quorvel::engine::Guarded(*this, [this](quorvel::engine::LogLevel level, std::string_view text) {
            Add(level != quorvel::engine::LogLevel::Error, std::string(text));
        }));
}

void ResultLog::OnDestroy() {
    // The id is negative while no sink is registered.
    if (m_Sink >= 0)
        quorvel::engine::Log::RemoveSink(m_Sink);
    m_Sink = -1;
}

}  // namespace examples
