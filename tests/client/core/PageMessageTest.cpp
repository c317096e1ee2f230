// Page message URLs taken apart, as the page sends them and as a browser
// normalises them.
#include <gtest/gtest.h>

#include "quorvel/client/core/EventRecords.h"
#include "quorvel/client/core/PageMessage.h"

using quorvel::PageMessage;

namespace {

// Runs message URLs through PageMessage::Parse and compares the scheme, action and arguments, then
// reads event records from JSON text. A null in the arguments column means the URL had no question
// mark, which differs from an empty argument text. The record test shows that odd or missing
// members do not make reading fail, while broken JSON does.
struct UrlCase {
    const char* url;
    const char* scheme;
    const char* action;
    const char* arguments;  // null: none
};

TEST(PageMessageTest, UrlsAreTakenApartIntoSchemeActionAndArguments) {
    const UrlCase cases[] = {
        {"quorvel://qv_ready", "quorvel", "qv_ready", nullptr},
        {"quorvel://qv_ready/", "quorvel", "qv_ready", nullptr},
        {"quorvel://authorised?%7B%22name%22%3A%22A%22%7D", "quorvel", "authorised", R"({"name":"A"})"},
        {"quorvel://authorised/?{\"name\":\"A\"}", "quorvel", "authorised", R"({"name":"A"})"},
        // A browser's normalised form of the same message.
        {"quorvel://authorised?{%22name%22:%22A%20B%22}", "quorvel", "authorised", R"({"name":"A B"})"},
        {"qv_ready", "quorvel", "qv_ready", nullptr},
        {"renamed?{}", "quorvel", "renamed", "{}"},
        {"quorvel://open_url?a?b", "quorvel", "open_url", "a"},
        {"quorvel://open_url?{\"url\":\"https://x\"}", "quorvel", "open_url", R"({"url":"httpsx"})"},
        {"quorvel://open_url?{\"url\":\"https%3A%2F%2Fx%3Fq%3D1\"}", "quorvel", "open_url",
         R"({"url":"https://x?q=1"})"},
        {"other://new%5Fmessage?", "other", "new_message", ""},
        {"quorvel://", "quorvel", "", nullptr},
    };
    for (const auto& c : cases) {
        PageMessage m = PageMessage::Parse(c.url);
        EXPECT_EQ(m.scheme, c.scheme) << c.url;
        EXPECT_EQ(m.action, c.action) << c.url;
        if (c.arguments) {
            ASSERT_TRUE(m.arguments.has_value()) << c.url;
            EXPECT_EQ(*m.arguments, c.arguments) << c.url;
        } else {
            EXPECT_FALSE(m.arguments.has_value()) << c.url;
        }
    }
}

TEST(PageMessageTest, RecordsReadByExactNameAndKeepDefaultsOtherwise) {
    // "message" holds a number and "Message" differs in case, so neither fills the field; "extra"
    // is passed over.
    auto ev = quorvel::JsonUtility::FromJsonText<quorvel::NewMessageEvent>(
        R"({"sender_id":"p1","placement":5,"message":7,"Message":"x","extra":true})");
    ASSERT_TRUE(ev.has_value());
    EXPECT_EQ(ev->SenderId(), "p1");
    EXPECT_EQ(ev->Placement(), quorvel::EventPlacement::PrivateChannel);
    EXPECT_EQ(ev->Message(), "") << "a member of the wrong type keeps the default";

    auto action = quorvel::JsonUtility::FromJsonText<quorvel::ActionEvent>(R"({"exit":true,"retry":true})");
    ASSERT_TRUE(action.has_value());
    EXPECT_TRUE(action->Exit());
    EXPECT_TRUE(action->Retry());
    // Absent from the text, so it keeps its default of false.
    EXPECT_FALSE(action->Askpermission());
    // Text that cannot be parsed gives no record at all, rather than one full of defaults.
    EXPECT_FALSE(quorvel::JsonUtility::FromJsonText<quorvel::ActionEvent>("{not json").has_value());
}

}  // namespace
