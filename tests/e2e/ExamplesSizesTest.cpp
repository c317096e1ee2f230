// The window frame screen: the screen size prefilled, the first field that
// is not an integer named in the log, the client's window placed at a
// valid frame, and the safe-area form's checks.
#include "examples/QuorvelExampleSizes.h"
#include "quorvel/engine/core/Screen.h"
#include "tests/e2e/ExamplesFixture.h"

using examples::QuorvelExampleSizes;
using examplestest::ExamplesTest;

namespace {
// Null when either the object or its component is missing; the test asserts on it before touching
// a field.
QuorvelExampleSizes* Sizes() {
    auto* o = quorvel::engine::GameObject::Find("Sizes");
    return o ? o->GetComponent<QuorvelExampleSizes>() : nullptr;
}
}  // namespace

TEST_F(ExamplesTest, FrameScreenReportsTheFirstFieldThatIsNotAnIntegerAndPlacesTheWindow) {
    OpenScreen(examples::SCENE_SIZES);
    QuorvelExampleSizes* s = Sizes();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_FrameWidth->text, std::to_string(quorvel::engine::Screen::width()));
    EXPECT_EQ(s->m_FrameHeight->text, std::to_string(quorvel::engine::Screen::height()));
    quorvel::engine::WebView* view = quorvel::QuorvelSystem::Instance()->GetWebView();
    ASSERT_NE(view, nullptr);

    // The fields are checked in the order x, y, width, height. In the second row 10 passes and
    // "1.5" does not, so only Y is named although "c" and "d" are wrong too. The last row shows
    // that spaces around a number are accepted.
    struct Case {
        const char *x, *y, *width, *height;
        const char* error;  // "" when the frame is taken
    } frames[] = {
        {"a", "b", "c", "d", "X is not int"},      {"10", "1.5", "c", "d", "Y is not int"},
        {"10", "20", "", "d", "Width is not int"}, {"10", "20", "640", "tall", "Height is not int"},
        {" 10", "20 ", "640", "360", ""},
    };
    for (const Case& c : frames) {
        // A copy, not a reference, so that it still holds the old frame after the click.
        quorvel::engine::Rect before = view->appliedFrame();
        // Without this the errors of earlier cases would be counted again for this click.
        log.Clear();
        s->m_FrameX->text = c.x;
        s->m_FrameY->text = c.y;
        s->m_FrameWidth->text = c.width;
        s->m_FrameHeight->text = c.height;
        ASSERT_TRUE(s->m_SetFrame->Click());
        auto errors = log.Texts(quorvel::engine::LogLevel::Error);
        // The first character of the text decides: an empty string starts with the terminator,
        // which is zero, and so selects the accepted case.
        if (*c.error) {
            EXPECT_EQ(errors, std::vector<std::string>{c.error})
                << "only the first failing field is named";
            EXPECT_EQ(view->appliedFrame().width, before.width);
        } else {
            EXPECT_TRUE(errors.empty());
            const quorvel::engine::Rect& f = view->appliedFrame();
            EXPECT_EQ(f.x, 10);
            EXPECT_EQ(f.y, 20);
            EXPECT_EQ(f.width, 640);
            EXPECT_EQ(f.height, 360);
        }
    }

    // Each failing row makes one more leading field valid, so the error moves from left to right,
    // top and bottom in turn. "2.5" is refused as "1.5" was above.
    struct Area {
        const char *left, *right, *top, *bottom;
        const char* error;
    } areas[] = {
        {"x", "x", "x", "x", "left is not int"},
        {"0", "x", "x", "x", "right is not int"},
        {"0", "0", "x", "x", "top is not int"},
        {"0", "0", "0", "2.5", "bottom is not int"},
        {"0", "0", "44", "34", ""},
    };
    for (const Area& a : areas) {
        log.Clear();
        s->m_SafeAreaLeft->text = a.left;
        s->m_SafeAreaRight->text = a.right;
        s->m_SafeAreaTop->text = a.top;
        s->m_SafeAreaBottom->text = a.bottom;
        ASSERT_TRUE(s->m_SetSafearea->Click());
        auto errors = log.Texts(quorvel::engine::LogLevel::Error);
        if (*a.error)
            EXPECT_EQ(errors, std::vector<std::string>{a.error});
        else
            EXPECT_TRUE(errors.empty());
    }
    // The 640 comes from the last frame case, the one that was accepted, so this check relies on
    // that row staying last in its table.
    EXPECT_EQ(view->appliedFrame().width, 640) << "the safe-area form changes nothing";
}
