// Popup buttons and their exact text form.
#include "client/core/PopupButtons.h"

#include <nlohmann/json.hpp>

namespace quorvel {

namespace {
std::shared_ptr<PopupButtons>& Active() {
    static std::shared_ptr<PopupButtons> active;
    return active;
}

// Titles are JSON-escaped: a quote in a title would otherwise break the
// page's parse of the whole answer. Plain titles come out exactly as given.
std::string JsonEscaped(const std::string& text) {
    std::string quoted = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return quoted.substr(1, quoted.size() - 2);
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
    std::shared_ptr<PopupButtons> created(new PopupButtons());
    Active() = created;
    return created;
}

std::shared_ptr<PopupButtons> PopupButtons::ActivePopup() { return Active(); }

void PopupButtons::AddButton(const std::string& title, std::function<void()> onClick, ButtonType type) {
    m_AllButtons.push_back({ButtonInstance++, title, type, std::move(onClick)});
}

std::string PopupButtons::Parse() const {
    std::string out = "{\"buttons\": [";
    for (size_t i = 0; i < m_AllButtons.size(); ++i) {
        const Button& b = m_AllButtons[i];
        if (i) out += ",";
        out += "{\"id\":" + std::to_string(b.m_Id) + ", \"title\":\"" + JsonEscaped(b.m_Title) + "\", \"type\":\"" +
               ButtonTypeName(b.m_Type) + "\"}";
    }
    out += "]}";
    return out;
}

void PopupButtons::ButtonClicked(int id) const {
    for (const Button& b : m_AllButtons) {
        if (b.m_Id == id) {
            if (b.m_OnCLick) b.m_OnCLick();
            return;
        }
    }
}

}  // namespace quorvel
