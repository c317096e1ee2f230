// Popup buttons: their exact text, growing ids and clicks on the latest set.
#include <gtest/gtest.h>

#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/PopupButtons.h"

using namespace quorvel;

namespace {

// Builds popups, compares the text made for the page and clicks buttons by id, then raises event
// hooks directly without a client. Create also makes the new set the active one, and button ids
// continue from one set to the next.
TEST(PopupButtonsTest, ParseGivesTheExactTextAndIdsKeepGrowingAcrossPopups) {
    EXPECT_EQ(PopupButtons::ActivePopup(), nullptr);
    auto empty = PopupButtons::Create();
    EXPECT_EQ(empty->Parse(), R"({"buttons": []})");

    int clicked = 0;
    auto two = PopupButtons::Create();
    two->AddButton("A", [&] { clicked = 1; }, ButtonType::Primary);
    two->AddButton("B", [&] { clicked = 2; }, ButtonType::Danger);
    EXPECT_EQ(two->Parse(),
              R"({"buttons": [{"id":0, "title":"A", "type":"Primary"},{"id":1, "title":"B", "type":"Danger"}]})");
    EXPECT_EQ(PopupButtons::ActivePopup(), two);

    // Ids, not titles, select the button: 1 is "B", whose action sets 2.
    two->ButtonClicked(1);
    EXPECT_EQ(clicked, 2);
    two->ButtonClicked(99);  // unknown: nothing
    EXPECT_EQ(clicked, 2);

    auto next = PopupButtons::Create();
    next->AddButton("Say \"hi\"", nullptr, ButtonType::Info);
    // The first popup used ids 0 and 1, so this button gets 2.
    EXPECT_EQ(next->Parse(), R"({"buttons": [{"id":2, "title":"Say \"hi\"", "type":"Info"}]})")
        << "ids grow across popups; a quote in a title keeps the text valid JSON";
    next->ButtonClicked(2);  // a button without an action does nothing
}

TEST(PopupButtonsTest, RequestHooksUseTheLastHandlersAnswer) {
    // With no handler there is no answer, which differs from an empty text.
    EXPECT_FALSE(Events::OnNewGuildRequest.Raise(AskNewGuildEvent{}).has_value());
    Events::OnNewGuildRequest += [](const AskNewGuildEvent&) { return std::string("first"); };
    Events::OnNewGuildRequest += [](const AskNewGuildEvent& e) { return "no " + e.Name(); };
    AskNewGuildEvent ev;
    ev.name = "Guild";
    // Both handlers are registered, and the later one's answer replaces "first".
    EXPECT_EQ(Events::OnNewGuildRequest.Raise(ev), "no Guild");

    int calls = 0;
    Events::OnPlayerLoggedOut += [&] { ++calls; };
    Events::OnPlayerLoggedOut += [&] { ++calls; };
    Events::OnPlayerLoggedOut.Raise();
    // A plain event calls every handler, so two handlers and one raise give 2.
    EXPECT_EQ(calls, 2);
}

}  // namespace
