// Popup buttons and their exact text form.
#include "quorvel/client/core/PopupButtons.h"

#include "quorvel/client/core/TextForms.h"

namespace quorvel {

namespace {
// Keeps the buttons of a popup, writes them as JSON text for the page and runs the action of a
// clicked one. Create puts each new set into one static slot, which shares ownership with the
// caller until the next Create replaces it. Clicks name a button by id alone, so the ids come from
// one counter for all sets.
std::shared_ptr<PopupButtons>& Active() {
    static std::shared_ptr<PopupButtons> active;
    return active;
}
}  // namespace

const char* ButtonTypeName(ButtonType type) {
    switch (type) {
        case ButtonType::Primary:
            return "Primary";
        case ButtonType::Secondary:
            return "Secondary";
        case ButtonType::Success:
            return "Success";
        case ButtonType::Info:
            return "Info";
        case ButtonType::Warning:
            return "Warning";
        case ButtonType::Danger:
            return "Danger";
    }
    return "Primary";
}

std::shared_ptr<PopupButtons> PopupButtons::Create() {
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<PopupButtons> created(new PopupButtons());
    Active() = created;
    return created;
}

std::shared_ptr<PopupButtons> PopupButtons::ActivePopup() { return Active(); }

void PopupButtons::AddButton(const std::string& title, std::function<void()> onClick, ButtonType type) {
    // The counter does not restart with a new set: after a popup with ids 0 and 1 the next begins
    // at 2, so a late click on the old one matches nothing there.
    m_AllButtons.push_back({ButtonInstance++, title, type, std::move(onClick)});
}

std::string PopupButtons::Parse() const {
    std::string out = "{\"buttons\": [";
    for (size_t i = 0; i < m_AllButtons.size(); ++i) {
        const Button& b = m_AllButtons[i];
        if (i) out += ",";
        // A quote in a title would otherwise break the page's parse of the
        // whole answer; plain titles come out exactly as given.
        out += "{\"id\":" + std::to_string(b.m_Id) + ", \"title\":\"" + TextForms::JsonStringBody(b.m_Title) +
               "\", \"type\":\"" + ButtonTypeName(b.m_Type) + "\"}";
    }
    out += "]}";
    return out;
}

void PopupButtons::ButtonClicked(int id) const {
    for (const Button& b : m_AllButtons) {
        if (b.m_Id == id) {
            // Calling an empty std::function would throw std::bad_function_call.
            if (b.m_OnCLick) b.m_OnCLick();
            return;
        }
    }
}

}  // namespace quorvel
