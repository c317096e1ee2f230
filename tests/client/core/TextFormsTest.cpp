// Text forms and the command catalogue: float format, percent-encoding,
// JavaScript escaping, template filling and unknown command values.
#include <gtest/gtest.h>

#include "quorvel/client/core/QuorvelCommand.h"
#include "quorvel/client/core/TextForms.h"

using namespace quorvel;

// The format keeps at most seven significant digits. 1234567 has exactly seven and stays plain,
// while 12345678 has eight and is rounded to 1.234568E+07. On the small side 0.0001 is still
// written plainly and 0.00001 turns into 1E-05, so the exponent carries a sign and at least two
// digits.
TEST(TextForms, FloatGeneralFormatWithSevenDigits) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {{1234.f, "1234"},         {1.5f, "1.5"},         {0.f, "0"},
                 {-3.25f, "-3.25"},        {1234567.f, "1234567"}, {12345678.f, "1.234568E+07"},
                 {0.0001f, "0.0001"},      {0.00001f, "1E-05"},   {1e10f, "1E+10"}};
    for (const auto& c : cases) EXPECT_EQ(TextForms::Float(c.value), c.text) << c.value;
}

TEST(TextForms, PercentEncodingKeepsOnlyUnreserved) {
    EXPECT_EQ(TextForms::PercentEncode("a b&c"), "a%20b%26c");
    EXPECT_EQ(TextForms::PercentEncode("{\"k\":1}"), "%7B%22k%22%3A1%7D");
    EXPECT_EQ(TextForms::PercentEncode("AZaz09-._~"), "AZaz09-._~");
    // The encoder works on bytes, not characters: é is two bytes in UTF-8, and each becomes its
    // own %XX with upper-case hex digits.
    EXPECT_EQ(TextForms::PercentEncode("\xC3\xA9"), "%C3%A9");
    // Decoding is lenient. %20 becomes a space, but the final %2 lacks its second hex digit and
    // stays as text instead of throwing or being dropped.
    EXPECT_EQ(TextForms::PercentDecode("a%20b%2"), "a b%2");
}

TEST(TextForms, JsonStringBodyReadsBackAsTheTextBetweenQuotes) {
    struct Case {
        std::string text;
        const char* body;
    } cases[] = {{"plain title", "plain title"},
                 {"say \"hi\"", "say \\\"hi\\\""},
                 {"a\\b", "a\\\\b"},
                 {"line\nbreak", "line\\nbreak"},
                 {std::string("nul\0", 4), "nul\\u0000"},
                 {"caf\xc3\xa9", "caf\xc3\xa9"},
                 {"bad \xff byte", "bad \xef\xbf\xbd byte"}};
    for (const auto& c : cases) EXPECT_EQ(TextForms::JsonStringBody(c.text), c.body) << c.text;
}

TEST(Catalogue, TextNeverFillsAnUnquotedSlot) {
    // The slot of this template stands outside quotes, so the argument would be read as code: this
    // text would close the call and start a second one. Format throws before it builds such a
    // command.
    EXPECT_THROW(QuorvelCommand::Format(Command::GetFriends, {"1); alert(1"}), std::invalid_argument);
    // The type of the argument decides, not its content: "0" is refused although the number 0 is
    // accepted in the same slot.
    EXPECT_THROW(QuorvelCommand::Format(Command::SetSafeArea, {0, "0", 0, 0}), std::invalid_argument);
    EXPECT_TRUE(QuorvelCommand::ArgumentProblem(QuorvelCommand::GetCommand(Command::GetFriends), {"x"}));
    EXPECT_FALSE(QuorvelCommand::ArgumentProblem(QuorvelCommand::GetCommand(Command::GetFriends), {1}));
    // Both slots of this template stand inside quotes, one single and one double, so text is
    // accepted in each.
    EXPECT_FALSE(QuorvelCommand::ArgumentProblem(QuorvelCommand::GetCommand(Command::RequestFailed), {"a", "b"}));
}

TEST(Catalogue, EveryValueHasItsTemplateAndUnknownValuesThrow) {
    // Adding or removing a command changes this number.
    EXPECT_EQ(QuorvelCommand::All().size(), 42u);
    EXPECT_EQ(QuorvelCommand::GetCommand(Command::RequestFailed),
              "window.globalReactFunctions.requestFailed('{0}', \"{1}\");");
    EXPECT_EQ(QuorvelCommand::GetCommand(Command::ReportLeaderboardScoresAsync),
              "window.globalReactFunctions.apiReportLeaderboardScoresAsync(<*id*>, '{0}', '{1}', '{2}');");
    try {
        QuorvelCommand::GetCommand(static_cast<Command>(99));
        FAIL() << "no error";
    } catch (const ArgumentOutOfRangeError& e) {
        EXPECT_EQ(e.ParamName(), "cmd");
        EXPECT_EQ(e.ActualValue(), 99);
    }
}

TEST(Catalogue, FillingEscapesQuotedTextOnlyAndReadsNoSlotsInArguments) {
    // Quoted text: escaped so that the string literal reads as the text.
    EXPECT_EQ(QuorvelCommand::Format(Command::SetDisplayName, {"it's \\ \"x\"\n"}),
              "window.globalReactFunctions.apiSetDisplayName(<*id*>, 'it\\'s \\\\ \\\"x\\\"\\n');");
    // The double-quoted slot is escaped the same way.
    EXPECT_EQ(QuorvelCommand::Format(Command::RequestFailed, {"s", "say \"hi\""}),
              "window.globalReactFunctions.requestFailed('s', \"say \\\"hi\\\"\");");
    // Numbers are plain; an argument holding {1} stays as it is.
    EXPECT_EQ(QuorvelCommand::Format(Command::SetSafeArea, {10, 0, 20, 0}),
              "window.globalReactFunctions.apiSetSafeArea(10, 0, 20, 0);");
    // Slots are filled in one pass over the template. Replacing {0} and then {1} in the result
    // would also fill the {1} that came in with the first argument, and give 'b' twice.
    EXPECT_EQ(QuorvelCommand::Format(Command::JoinPrivateChannel, {"{1}", "b"}),
              "window.globalReactFunctions.apiJoinPrivateChannel(<*id*>, '{1}', 'b');");
    // A bool counts as a number here and is written as 1, not as true.
    EXPECT_EQ(QuorvelCommand::Format(Command::GetGuildInfo, {true}),
              "window.globalReactFunctions.apiGetGuildInfo(<*id*>, 1);");
    // A number may also fill a quoted slot, in its plain text form, and an empty text leaves just
    // the two quotes.
    EXPECT_EQ(QuorvelCommand::Format(Command::ReportLeaderboardScoresAsync, {"lb", 1234.0f, ""}),
              "window.globalReactFunctions.apiReportLeaderboardScoresAsync(<*id*>, 'lb', '1234', '');");
}

namespace {
// Reads a JavaScript string literal the way a script engine does (the escapes
// that the client writes), so a test can see what the page function receives.
std::string ReadJsLiteral(const std::string& code, size_t open) {
    // The caller must pass the index of the opening quote. The same character ends the literal, so
    // a quote of the other kind is ordinary text.
    char quote = code[open];
    std::string out;
    for (size_t i = open + 1; i < code.size(); ++i) {
        char c = code[i];
        if (c == quote) return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        // Stepping over the escaped character keeps it away from the test for the closing quote;
        // otherwise \' would end the literal too early.
        char e = code[++i];
        if (e == 'n') out += '\n';
        else if (e == 'r') out += '\r';
        else if (e == 'u') {
            std::string hex = code.substr(i + 1, 4);
            out += hex == "2028" ? "\xE2\x80\xA8" : "\xE2\x80\xA9";
            i += 4;
        } else out += e;
    }
    ADD_FAILURE() << "unterminated literal in " << code;
    return out;
}
}  // namespace

TEST(Catalogue, QuotedTextReachesThePageUnchanged) {
    const std::string texts[] = {"plain", "it's", "a \"b\"", "back\\slash\\", "\\'", "two\nlines\r",
                                 "sep\xE2\x80\xA8" "x", "{0} <*id*>", "');alert(1);('"};
    for (const auto& t : texts) {
        std::string code = QuorvelCommand::Format(Command::SendMessage, {"ch", t});
        // The first match is the end of 'ch' and the start of the next argument. Adding 3 skips
        // the quote, comma and space and lands on the opening quote of the message, which
        // ReadJsLiteral needs.
        size_t second = code.find("', '") + 3;
        EXPECT_EQ(ReadJsLiteral(code, second), t) << code;
        // Nothing after the literal but the message's id and the closing of the call.
        EXPECT_TRUE(code.ends_with("', <*id*>);")) << code;
    }
}
