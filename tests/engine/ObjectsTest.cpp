// Objects, components, activation, Start/Update/FixedUpdate order, deferred
// destruction, templates, the main camera and app notifications.
#include <gtest/gtest.h>
#include <cmath>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/Camera.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/World.h"
#include "tests/support/EngineTest.h"

using namespace quorvel::engine;

namespace {

// Pins down the life of objects and components: activation, start and update order, destruction at
// the end of the frame, look-ups, the main camera and pause notices. Test components count or log
// their own callbacks while RunFrames drives them. This list is shared by every Recorder in the
// process and outlives them, so OnDestroy can still be read after its component is gone. The
// fixture does not empty it, so a test that reads it has to clear it first.
std::vector<std::string> g_Calls;

struct Recorder : Component {
    std::string tag;
    int updates = 0, fixedUpdates = 0, starts = 0;
    bool lastPause = false;
    int pauses = 0;
    // Logs no tag, because a test can set one only after AddComponent has handed the component
    // back.
    void Awake() override { g_Calls.push_back("awake"); }
    void Start() override {
        ++starts;
        g_Calls.push_back(tag + ".start");
    }
    void Update() override { ++updates; }
    void FixedUpdate() override { ++fixedUpdates; }
    // Writes to the shared list because the component's own fields vanish with it.
    void OnDestroy() override { g_Calls.push_back(tag + ".destroy"); }
    void OnApplicationPause(bool p) override {
        lastPause = p;
        ++pauses;
    }
};

// Has no behaviour of its own and serves as a second type for look-ups to find or miss.
struct Other : Component {};

class ObjectsTest : public testsupport::EngineTest {};

TEST_F(ObjectsTest, InactiveObjectsAndChildrenGetNoUpdatesAndStartWaitsForActivation) {
    GameObject* parent = GameObject::Create("parent");
    GameObject* child = GameObject::Create("child", parent);
    auto* p = parent->AddComponent<Recorder>();
    auto* c = child->AddComponent<Recorder>();
    parent->SetActive(false);
    // A frame of 0.02 is as long as one fixed step, so each frame here would bring one FixedUpdate
    // if the objects were active.
    RunFrames(3, 0.02f);
    EXPECT_EQ(p->updates, 0);
    EXPECT_EQ(c->updates, 0);
    EXPECT_EQ(c->fixedUpdates, 0);
    EXPECT_EQ(c->starts, 0);
    // The child's own flag stays on. It is the parent that switches it off in the hierarchy, so
    // turning the parent on again is enough to bring it back.
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());

    parent->SetActive(true);
    RunFrames(2, 0.02f);
    EXPECT_EQ(c->starts, 1);
    EXPECT_EQ(c->updates, 2);
    // Two active frames give two fixed updates: the three steps that passed while the object was
    // inactive are not made up for.
    EXPECT_EQ(c->fixedUpdates, 2);

    // Deactivating the child alone stops only the child.
    child->SetActive(false);
    RunFrames(1, 0.02f);
    EXPECT_EQ(c->updates, 2);
    EXPECT_EQ(p->updates, 3);
    // Start ran on the first active frame and is not repeated on later ones.
    EXPECT_EQ(p->starts, 1);
}

TEST_F(ObjectsTest, StartRunsBeforeTheFirstUpdate) {
    struct Ordered : Component {
        std::vector<std::string> seen;
        void Start() override { seen.push_back("start"); }
        void FixedUpdate() override { seen.push_back("fixed"); }
        void Update() override { seen.push_back("update"); }
    };
    auto* o = GameObject::Create("o")->AddComponent<Ordered>();
    // One frame of 0.02 holds exactly one fixed step, so all three callbacks fall into it. Start
    // comes before even the first FixedUpdate.
    RunFrames(1, 0.02f);
    EXPECT_EQ(o->seen, (std::vector<std::string>{"start", "fixed", "update"}));
}

TEST_F(ObjectsTest, DestructionIsDeferredToTheEndOfTheFrameAndCallsOnDestroy) {
    g_Calls.clear();
    GameObject* a = GameObject::Create("a");
    auto* rec = a->AddComponent<Recorder>();
    rec->tag = "a";
    GameObject* child = GameObject::Create("a-child", a);
    child->AddComponent<Recorder>()->tag = "child";
    // Destroying the parent dooms the child as well, which the two log entries confirm after the
    // frame.
    GameObject::Destroy(a);
    EXPECT_EQ(GameObject::Find("a"), nullptr) << "a doomed object is no longer found";
    EXPECT_TRUE(a->IsDestroyed());
    // Up to the end of the frame a pointer to a doomed object can still be read. After RunFrames
    // neither a nor rec may be touched.
    EXPECT_EQ(rec->tag, "a") << "still alive until the frame ends";
    RunFrames(1);
    EXPECT_NE(std::find(g_Calls.begin(), g_Calls.end(), "a.destroy"), g_Calls.end());
    EXPECT_NE(std::find(g_Calls.begin(), g_Calls.end(), "child.destroy"), g_Calls.end());
    EXPECT_TRUE(World::Get().Objects().empty());
}

TEST_F(ObjectsTest, GetComponentFindsTheFirstOfAType) {
    GameObject* o = GameObject::Create("o");
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
    auto* r = o->AddComponent<Recorder>();
    o->AddComponent<Other>();
    EXPECT_EQ(o->GetComponent<Recorder>(), r);
    // Asking for the base type matches any component, so the one added first is returned.
    EXPECT_EQ(o->GetComponent<Component>(), r);
    GameObject* kid = GameObject::Create("kid", o);
    auto* deep = kid->AddComponent<Other>();
    // The search begins with the object itself: the component sits on kid and not on a child of
    // it.
    EXPECT_EQ(kid->GetComponentInChildren<Other>(), deep);
}

TEST_F(ObjectsTest, TemplatesCreateFilledObjectsByName) {
    // The function receives an object that already exists and carries the template's name, and it
    // only has to fill it.
    GameObject::RegisterTemplate("Thing", [](GameObject& o) { o.AddComponent<Other>(); });
    GameObject* t = GameObject::Instantiate("Thing");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name(), "Thing");
    EXPECT_NE(t->GetComponent<Other>(), nullptr);
    // An unregistered name gives null and creates nothing to clean up.
    EXPECT_EQ(GameObject::Instantiate("Nothing"), nullptr);
}

TEST_F(ObjectsTest, MainCameraIsTheActiveMainOne) {
    EXPECT_EQ(Camera::Main(), nullptr);
    GameObject* side = GameObject::Create("side");
    side->AddComponent<Camera>()->isMain = false;
    GameObject* main = GameObject::Create("main");
    // This camera's isMain is left at its default, which has to be true for the check below to
    // hold.
    main->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(), main);
    // Switching the object off takes its camera out of the running, and the side camera does not
    // step in since it is not marked main.
    main->SetActive(false);
    EXPECT_EQ(Camera::Main(), nullptr);
}

// A screen narrower than 16:9 sees what a 16:9 one sees from side to side
// (a phone held upright shows the whole board); wider screens keep the
// camera's own vertical angle.
TEST_F(ObjectsTest, NarrowScreensKeepTheReferenceWidthOfTheView) {
    // The camera stands alone without an object, as the angle depends only on its own settings and
    // the aspect passed in.
    Camera cam;
    // Half the width seen at 16:9, one unit ahead of the camera: tan(30) * 16 / 9 is about 1.026,
    // where 30 is half the camera's 60 degrees.
    const float across16by9 = std::tan(30 * DEG_TO_RAD) * 16 / 9;
    struct Case {
        float aspect;
        bool keepsWidth;
    } cases[] = {{16.0f / 9, false}, {21.0f / 9, false}, {4.0f / 3, true}, {1, true}, {390.0f / 844, true}, {0.2f, true}};
    for (const Case& c : cases) {
        const float v = cam.VerticalAngleFor(c.aspect);
        if (c.keepsWidth) {
            // Height times aspect must give that same width back. A square screen needs tan(v / 2)
            // = 1.026, so v is about 91.5 degrees. At aspect 0.2 it grows to about 158, still
            // under the 180 at which a view stops making sense.
            EXPECT_NEAR(std::tan(v / 2 * DEG_TO_RAD) * c.aspect, across16by9, 1e-4f) << c.aspect;
            EXPECT_GT(v, 60) << c.aspect;
            EXPECT_LT(v, 180) << c.aspect;
        } else {
            EXPECT_FLOAT_EQ(v, 60) << c.aspect;
        }
    }
    // No screen yet (0 x 0) draws with the camera's angle rather than none.
    EXPECT_FLOAT_EQ(cam.VerticalAngleFor(0), 60);
}

TEST_F(ObjectsTest, PauseAndResumeReachEveryComponent) {
    auto* a = GameObject::Create("a")->AddComponent<Recorder>();
    GameObject* off = GameObject::Create("off");
    auto* b = off->AddComponent<Recorder>();
    // Being inactive stops updates but must not stop pause notices, or such an object would miss a
    // change of state.
    off->SetActive(false);
    bool hookSaw = false;
    App::OnPause([&](bool p) { hookSaw = p; });
    App::Pause();
    EXPECT_TRUE(a->lastPause);
    EXPECT_TRUE(b->lastPause) << "inactive objects hear it too";
    EXPECT_TRUE(hookSaw);
    // The app is already paused, so this call must not reach the components again and the count
    // stays at 1.
    App::Pause();
    EXPECT_EQ(a->pauses, 1) << "a second pause is no news";
    // Resuming comes through the same callback, with false as its argument.
    App::Resume();
    EXPECT_FALSE(a->lastPause);
    EXPECT_FALSE(b->lastPause);
}

TEST_F(ObjectsTest, AnExceptionInUpdateIsLoggedAndTheFrameGoesOn) {
    struct Thrower : Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    GameObject::Create("t")->AddComponent<Thrower>();
    // Made after the thrower, so its turn comes later in the same frame. A count of 1 shows that
    // the exception cost only the component that threw.
    auto* after = GameObject::Create("r")->AddComponent<Recorder>();
    LogCapture log;
    RunFrames(1);
    EXPECT_EQ(after->updates, 1);
    EXPECT_TRUE(log.Contains("boom"));
}

}  // namespace

namespace {

// Runs `act` in its first Update, on whatever it was told to touch.
struct Actor : Component {
    // Left empty for frames in which nothing should happen. The test assigns it just before the
    // frame that should act.
    std::function<void()> act;
    void Update() override {
        // The function is taken out of the field before it is called, so it runs once for each
        // assignment, even if it throws.
        if (act) std::exchange(act, nullptr)();
    }
};

// Counts its updates where the test can read them after it is gone.
struct CountedUpdates : Component {
    // Has to be set before the first frame, as Update writes through it unchecked, and what it
    // points to must outlive the component.
    int* count = nullptr;
    void Update() override { ++*count; }
};

}  // namespace

// What an Update does to the objects after it takes effect in the same
// frame, as it would if each component were looked at only when its turn
// comes.
TEST_F(ObjectsTest, ChangesMadeDuringAnUpdateReachTheComponentsAfterItInTheSameFrame) {
    // Created first, so its Update runs before those of the objects below. The whole test rests on
    // this order.
    GameObject* first = GameObject::Create("first");
    auto* actor = first->AddComponent<Actor>();
    auto* deactivated = GameObject::Create("deactivated")->AddComponent<Recorder>();
    int destroyedUpdates = 0;
    auto* destroyed = GameObject::Create("destroyed")->AddComponent<CountedUpdates>();
    destroyed->count = &destroyedUpdates;
    auto* disabled = GameObject::Create("disabled")->AddComponent<Recorder>();
    GameObject* sleeper = GameObject::Create("sleeper");
    auto* woken = sleeper->AddComponent<Recorder>();
    auto* untouched = GameObject::Create("untouched")->AddComponent<Recorder>();
    RunFrames(1, 0.02f);  // everything starts and runs once
    sleeper->SetActive(false);
    // The sleeper sits this frame out, which leaves it one update behind the others: 1 against 2.
    RunFrames(1, 0.02f);
    ASSERT_EQ(woken->updates, 1);
    ASSERT_EQ(untouched->updates, 2);

    actor->act = [&] {
        deactivated->gameObject().SetActive(false);
        // Given a component instead of an object. It is gone after this frame, so the test reads
        // destroyedUpdates and not the pointer.
        GameObject::Destroy(destroyed);
        disabled->enabled = false;
        sleeper->SetActive(true);
    };
    RunFrames(1, 0.02f);
    // Two frames ran before this one, and the actor's turn came first in the third, so what it
    // stopped stays at 2. The woken one goes from 1 to 2 and the untouched one from 2 to 3.
    EXPECT_EQ(deactivated->updates, 2);
    EXPECT_EQ(destroyedUpdates, 2);
    EXPECT_EQ(disabled->updates, 2);
    EXPECT_EQ(woken->updates, 2) << "an object woken before its turn runs in that frame";
    EXPECT_EQ(untouched->updates, 3);

    // The actor has nothing left to do in this frame, so what it changed must simply last.
    RunFrames(1, 0.02f);
    EXPECT_EQ(deactivated->updates, 2);
    EXPECT_EQ(disabled->updates, 2);
    EXPECT_EQ(woken->updates, 3);
    EXPECT_EQ(untouched->updates, 4);
    // Both ways of stopping can be undone, and counting resumes from 2 without making up for the
    // missed frames.
    disabled->enabled = true;
    deactivated->gameObject().SetActive(true);
    RunFrames(1, 0.02f);
    EXPECT_EQ(disabled->updates, 3);
    EXPECT_EQ(deactivated->updates, 3);
}

// Look-ups by name and type answer what a walk over every object would,
// across destruction and objects of the same name made later.
TEST_F(ObjectsTest, LookUpsByNameAndTypeFollowDestructionAndCreationOrder) {
    GameObject* a1 = GameObject::Create("a");
    auto* r1 = a1->AddComponent<Recorder>();
    GameObject* a2 = GameObject::Create("a");
    auto* r2 = a2->AddComponent<Recorder>();
    EXPECT_EQ(GameObject::Find("a"), a1);
    // Of several matches, the one made first is the answer, for names and types alike.
    EXPECT_EQ(World::Get().FindComponent<Recorder>(), r1);
    EXPECT_EQ(World::Get().FindComponent<Other>(), nullptr);

    GameObject::Destroy(a1);
    EXPECT_EQ(GameObject::Find("a"), a2) << "a doomed object is passed over at once";
    EXPECT_EQ(World::Get().FindComponent<Recorder>(), r2);
    // The answers must be the same after the frame has really removed the object as they were
    // while it was only doomed.
    RunFrames(1, 0.02f);
    EXPECT_EQ(GameObject::Find("a"), a2);
    EXPECT_EQ(World::Get().FindComponent<Recorder>(), r2);

    auto* later = GameObject::Create("b")->AddComponent<Other>();
    EXPECT_EQ(World::Get().FindComponent<Other>(), later) << "a type not found before is found once made";
    // The last object of this name and the last Recorder go together, so both look-ups must fall
    // back to null and not to a freed pointer.
    GameObject::Destroy(a2);
    RunFrames(1, 0.02f);
    EXPECT_EQ(GameObject::Find("a"), nullptr);
    EXPECT_EQ(World::Get().FindComponent<Recorder>(), nullptr);
    // The name was used before and is now free, and the look-up must lead to the new object.
    GameObject* a3 = GameObject::Create("a");
    EXPECT_EQ(GameObject::Find("a"), a3);
}

TEST_F(ObjectsTest, MainCameraIsTheFirstObjectsMainCameraWhicheverCameraCameFirst) {
    GameObject* early = GameObject::Create("early");
    GameObject* late = GameObject::Create("late");
    // The cameras are attached in the opposite order to the objects, so the check can tell which
    // of the two orders decides.
    late->AddComponent<Camera>();
    early->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(), early);
    // Disabling the component is enough, though its object stays active, and the next camera in
    // line takes over.
    early->GetComponent<Camera>()->enabled = false;
    EXPECT_EQ(Camera::Main(), late);
    GameObject::Destroy(late);
    // No frame has run since the Destroy, yet the doomed camera no longer counts, and early's is
    // still disabled.
    EXPECT_EQ(Camera::Main(), nullptr);
    RunFrames(1, 0.02f);
    // Enabling it again makes it the main camera at once, with no frame in between.
    early->GetComponent<Camera>()->enabled = true;
    EXPECT_EQ(Camera::Main(), early);
}
