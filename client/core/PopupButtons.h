// The game's answer to a player popup of the page: extra buttons, each with
// an action that runs when the page reports its click.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quorvel/client/core/EventRecords.h"


namespace quorvel {

class PopupButtons {
public:
    struct Button {
        int m_Id = 0;
        std::string m_Title;
        ButtonType m_Type = ButtonType::Primary;
        std::function<void()> m_OnCLick;
    };

    /// A new, empty set of buttons; it becomes the active popup and stays
    /// alive while it is (button clicks go to the latest set).
    static std::shared_ptr<PopupButtons> Create();
    PopupButtons(const PopupButtons&) = delete;
    PopupButtons& operator=(const PopupButtons&) = delete;

    void AddButton(const std::string& title, std::function<void()> onClick,
                   ButtonType type = ButtonType::Primary);
    /// {"buttons": [{"id":0, "title":"A", "type":"Primary"},...]}
    std::string Parse() const;
    /// Runs the action of the first button with this id; an unknown id does nothing.
    void ButtonClicked(int id) const;

    const std::vector<Button>& AllButtons() const { return m_AllButtons; }

    /// Next button id; only grows, across popups.
    static inline int ButtonInstance = 0;
    /// The most recently created set; null before the first.
    static std::shared_ptr<PopupButtons> ActivePopup();

private:
    PopupButtons() = default;
    std::vector<Button> m_AllButtons;
};

/// The text name of a button type ("Primary").
const char* ButtonTypeName(ButtonType type);

}  // namespace quorvel
