// Localized labels: the text from the first frame, the key as fallback, a
// label without a text label, and announcements reaching only live labels.
#include <gtest/gtest.h>

#include "game/LocalizationText.h"
#include "quorvel/client/localization/Manager.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/TextLabel.h"
#include "tests/support/EngineTest.h"

using namespace defusal;
using quorvel::localization::Manager;

namespace {

// Checks that a localized label shows its text as soon as the component is added, and follows
// dictionary changes only while it is started and alive. Label builds an object with a text label
// and a LocalizationText, Announce replaces the table held by Manager, and the tests compare the
// label's text around that call. Subscription begins with the first frame of an active object, so
// the tests run frames before an announcement that has to arrive.
class LocalizationTextTest : public testsupport::EngineTest {
protected:
    // The text label goes on before LocalizationText, since callers read its text with no frame
    // run in between.
    static quorvel::engine::TextLabel* Label(const char* name, const char* key) {
        auto* obj = quorvel::engine::GameObject::Create(name);
        auto* label = obj->AddComponent<quorvel::engine::TextLabel>();
        obj->AddComponent<LocalizationText>(key);
        return label;
    }
    static void Announce(Manager::Dictionary table) {
        Manager::ChangeDictionary(std::make_shared<Manager::Dictionary>(std::move(table)));
    }
};

TEST_F(LocalizationTextTest, ShowsTheTextBeforeTheFirstFrameAndTheKeyWhenMissing) {
    auto* known = Label("known", "WATCH_AD");
    auto* missing = Label("missing", "NO_SUCH_KEY");
    EXPECT_EQ(known->text, "Watch Ad");
    EXPECT_EQ(missing->text, "NO_SUCH_KEY");
}

TEST_F(LocalizationTextTest, AnObjectWithoutATextLabelIsLeftAlone) {
    auto* obj = quorvel::engine::GameObject::Create("bare");
    auto* loc = obj->AddComponent<LocalizationText>("FREE");
    RunFrames(2);
    Announce({{"FREE", "Gratis"}});
    // Called directly as well as through the announcement: neither path may fail or add a text
    // label.
    loc->SetTextValue();
    EXPECT_EQ(loc->GetLocalization(), "Gratis");
    EXPECT_EQ(obj->GetComponent<quorvel::engine::TextLabel>(), nullptr);
}

TEST_F(LocalizationTextTest, AnnouncementsReachEveryLiveLabelAndNoDestroyedOne) {
    auto* a = Label("a", "CLOSE");
    auto* b = Label("b", "FREE");
    auto* gone = Label("gone", "USE");
    RunFrames(1);  // started: subscribed
    // From here on gone must not be read. The frame that follows runs before USE is announced.
    quorvel::engine::GameObject::Destroy(&gone->gameObject());
    RunFrames(1);

    Announce({{"CLOSE", "Schließen"}, {"FREE", "Gratis"}, {"USE", "Benutzen"}});
    EXPECT_EQ(a->text, "Schließen");
    EXPECT_EQ(b->text, "Gratis");

    // A scene change ends the subscriptions of the old scene's labels.
    quorvel::engine::SceneManager::Register("empty", [] {});
    quorvel::engine::SceneManager::LoadSceneNow("empty");
    RunFrames(1);
    Announce({});  // would touch freed labels if they were still subscribed
    auto* fresh = Label("fresh", "CLOSE");
    // An announced table replaces the old one, it is not merged: the empty one leaves no
    // "Schließen", so the key is shown.
    EXPECT_EQ(fresh->text, "CLOSE");
}

TEST_F(LocalizationTextTest, ALabelThatHasNotStartedShowsItsTextButIsNotYetSubscribed) {
    auto* obj = quorvel::engine::GameObject::Create("inactive");
    obj->SetActive(false);
    auto* label = obj->AddComponent<quorvel::engine::TextLabel>();
    obj->AddComponent<LocalizationText>("BUILD");
    EXPECT_EQ(label->text, "Build");
    RunFrames(1);
    Announce({{"BUILD", "Bauen"}});
    // The frame did not start the inactive object, so this announcement passed it by.
    EXPECT_EQ(label->text, "Build");
    obj->SetActive(true);
    RunFrames(1);
    Announce({{"BUILD", "Bauen"}});
    EXPECT_EQ(label->text, "Bauen");
}

}  // namespace
