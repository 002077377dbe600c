/*
 * Checks the frame loop and the life of objects and components through the calls they receive. A
 * recording component appends a tagged entry for each callback to a list owned by the fixture, and
 * the tests compare that list after creating, switching, stepping or destroying objects. Creation
 * and enabling run at once unless a batch is open, while start, update, late update and GUI
 * callbacks need a Step. Other tests cover the error log, references, the shared instance helper,
 * scheduled calls and host events, with a fixed step of 1/60 s for exact timing.
 */
#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"
#include "platform/engine/Singleton.h"
#include "platform/host/WallpaperHost.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace wp {
namespace {

// Global because AddComponent creates the recorder and runs its first callbacks before a test
// could hand it a list. While this is null, nothing is recorded.
std::vector<std::string>* gCalls = nullptr;

class Recorder : public Component {
    WP_COMPONENT(Recorder)
public:
    // Read at each call, so a tag changed after creation marks only the later entries.
    std::string tag = "r";
    bool throwInUpdate = false;
    void OnCreate() override { Note("create"); }
    void OnEnable() override { Note("enable"); }
    void OnDisable() override { Note("disable"); }
    void OnStart() override { Note("start"); }
    void OnUpdate() override {
        // Noted before the throw, so a failing update still appears in the list.
        Note("update");
        if (throwInUpdate)
            throw std::runtime_error("boom");
    }
    void OnLateUpdate() override { Note("late"); }
    void OnGui() override { Note("gui"); }
    void OnDestroy() override { Note("destroy"); }

private:
    void Note(const char* what) {
        if (gCalls)
            gCalls->push_back(tag + ":" + what);
    }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls = &calls;
        engine.time().SetFixedStep(1.0f / 60.0f);
    }
    // Runs before the fixture's members are destroyed, so callbacks during the engine's teardown
    // record nothing.
    void TearDown() override { gCalls = nullptr; }
    std::vector<std::string> calls;
    Engine engine;
};

TEST_F(EngineTest, CallbacksRunInFrameOrder) {
    SceneObject* o = engine.scene().CreateObject("a");
    o->AddComponent<Recorder>();
    // Both run inside AddComponent; start waits for the first frame.
    EXPECT_EQ(calls, (std::vector<std::string>{"r:create", "r:enable"}));
    calls.clear();
    // The hooks show where drawing falls: render after the late updates, overlay after the GUI
    // callbacks.
    FrameHooks hooks{[&] { calls.push_back("render"); }, [&] { calls.push_back("overlay"); }};
    engine.Step(0, hooks);
    EXPECT_EQ(calls, (std::vector<std::string>{"r:start", "r:update", "r:late", "render", "r:gui",
                                               "overlay"}));
    calls.clear();
    engine.Step(0);
    // Start is not repeated, and a step without hooks runs the same callbacks.
    EXPECT_EQ(calls, (std::vector<std::string>{"r:update", "r:late", "r:gui"}));
}

TEST_F(EngineTest, BatchDefersCreationUntilValuesAreSet) {
    engine.scene().BeginBatch();
    SceneObject* o = engine.scene().CreateObject("a");
    auto* r = o->AddComponent<Recorder>();
    // Set while the batch is open, so the create entry carries this tag and not the default one.
    r->tag = "authored";
    EXPECT_TRUE(calls.empty());
    engine.scene().EndBatch();
    EXPECT_EQ(calls, (std::vector<std::string>{"authored:create", "authored:enable"}));
}

TEST_F(EngineTest, ActiveFlagAndEnabledDriveEnableAndDisable) {
    SceneObject* parent = engine.scene().CreateObject("p");
    SceneObject* child = engine.scene().CreateObject("c", parent);
    auto* r = child->AddComponent<Recorder>();
    calls.clear();
    // The component reacts to its effective state, the active flag of its parents combined with
    // its own enabled flag. This call turns that state off and records the disable. The next two
    // change one flag each while the other still holds it off, so they record nothing, and the
    // last SetEnabled records the enable.
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    r->SetEnabled(false);
    parent->SetActive(true);
    r->SetEnabled(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"r:disable", "r:enable"}));
    EXPECT_EQ(engine.scene().Find("c"), child);
    parent->SetActive(false);
    // Both lookups skip objects that are inactive through a parent.
    EXPECT_EQ(engine.scene().Find("c"), nullptr);
    EXPECT_EQ(engine.scene().FindFirstOfType<Recorder>(), nullptr);
}

TEST_F(EngineTest, ErrorInCallbackIsLoggedOnceAndFrameGoesOn) {
    auto* bad = engine.scene().CreateObject("bad")->AddComponent<Recorder>();
    bad->throwInUpdate = true;
    bad->tag = "bad";
    auto* good = engine.scene().CreateObject("good")->AddComponent<Recorder>();
    good->tag = "good";
    calls.clear();
    engine.Step(0);
    engine.Step(0);
    // One component's failure stops neither the other component nor its own later callbacks.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "good:late"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "bad:late"), 2);
    // The update threw in both frames, but the repeated error is logged only once.
    ASSERT_EQ(engine.log().lines().size(), 1u);
    EXPECT_EQ(engine.log().lines()[0].text, "Error in \"bad\" Recorder.OnUpdate: boom");
    EXPECT_EQ(engine.log().lines()[0].level, LogLevel::Error);
}

TEST_F(EngineTest, DestroyRunsCallbacksAndReferencesReadNull) {
    SceneObject* o = engine.scene().CreateObject("a");
    auto* r = o->AddComponent<Recorder>();
    Ref<Recorder> ref(r);
    Ref<SceneObject> objRef(o);
    calls.clear();
    o->Destroy();
    EXPECT_EQ(calls, (std::vector<std::string>{"r:disable", "r:destroy"}));
    // The references read null directly after Destroy, without waiting for a frame.
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(objRef.get(), nullptr);
    engine.Step(0);
    // The object list is checked after a step, by which time the destroyed object has left it.
    EXPECT_TRUE(engine.scene().objects().empty());
    EXPECT_EQ(ref.get(), nullptr);
}

TEST_F(EngineTest, UnloadKeepsPersistentObjects) {
    SceneObject* kept = engine.scene().CreateObject("kept");
    kept->SetPersistent(true);
    engine.scene().CreateObject("gone");
    engine.scene().Unload();
    ASSERT_EQ(engine.scene().objects().size(), 1u);
    EXPECT_EQ(engine.scene().objects()[0]->name(), "kept");
}

// Asks for the shared instance from inside its own creation. This works only if the reference is
// stored before OnCreate runs; otherwise the inner call would find none and create another, and so
// on.
class Nested : public Component {
    WP_COMPONENT(Nested)
public:
    static Ref<Nested> _instance;
    static Nested& instance() { return FindOrCreateInstance(_instance, "_nested"); }
    Nested* seenDuringCreate = nullptr;
    void OnCreate() override { seenDuringCreate = &instance(); }
};
Ref<Nested> Nested::_instance;

TEST_F(EngineTest, InstanceCreatedOnceEvenWhenCreationAsksForIt) {
    Nested& n = Nested::instance();
    EXPECT_EQ(n.seenDuringCreate, &n);
    std::vector<Nested*> all;
    engine.scene().FindAllOfType(all);
    EXPECT_EQ(all.size(), 1u);
    EXPECT_EQ(n.sceneObject().name(), "_nested");
    // Persistent, so the shared instance survives a scene unload.
    EXPECT_TRUE(n.sceneObject().persistent());
    n.sceneObject().Destroy();
    EXPECT_FALSE(IsInstanceActive(Nested::_instance));
}

TEST_F(EngineTest, ScheduledCallsRunAfterUpdateAndCancelByName) {
    auto* r = engine.scene().CreateObject("a")->AddComponent<Recorder>();
    int once = 0, repeating = 0, cancelled = 0;
    r->Invoke("Once", 0.05f, [&] { ++once; });
    r->InvokeRepeating("Tick", 0.02f, 0.1f, [&] { ++repeating; });
    r->Invoke("Gone", 0.01f, [&] { ++cancelled; });
    r->Invoke("Gone", 0.02f, [&] { ++cancelled; });
    // Calls under one name add up and do not replace each other; CancelInvoke then removes both.
    EXPECT_EQ(engine.scheduler().Pending(*r, "Gone"), 2u);
    r->CancelInvoke("Gone");
    EXPECT_FALSE(r->IsInvoking("Gone"));
    // 31 steps cover the frame times 0 to 0.5, so the repeat due at 0.52 is not reached.
    for (int i = 0; i < 31; ++i)
        engine.Step(0); // 0.5 s
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeating, 5); // 0.02, 0.12, 0.22, 0.32, 0.42
    EXPECT_EQ(cancelled, 0);
    r->sceneObject().Destroy();
    engine.Step(0);
    // The repeating call was still scheduled when its owner was destroyed. The next step drops it,
    // so it can't run for a component that is gone.
    EXPECT_TRUE(engine.scheduler().entries().empty());
}

TEST_F(EngineTest, HostEventsArriveAtFrameStartAndHandlerErrorsAreContained) {
    std::vector<std::string> seen;
    // The owner and the name together identify the handler, and Remove below needs the same pair.
    engine.host().onPreferenceChanged.Add(this, "A", [&](const std::string& k) {
        seen.push_back(k);
        if (k == "bad")
            throw std::invalid_argument("bad key");
    });
    engine.host().PostPreferenceChanged("bad");
    engine.host().PostPreferenceChanged("good");
    // Posting only queues the events; handlers run at the start of the next step.
    EXPECT_TRUE(seen.empty());
    engine.Step(0);
    // The exception for the first key is caught per event, so the second is still delivered, in
    // posting order.
    EXPECT_EQ(seen, (std::vector<std::string>{"bad", "good"}));
    EXPECT_EQ(engine.log().lines().back().text, "Error in preference changed: bad key");
    engine.host().onPreferenceChanged.Remove(this, "A");
    EXPECT_TRUE(engine.host().onPreferenceChanged.empty());
}

TEST_F(EngineTest, SettingsRequestsAreRecorded) {
    std::vector<std::string> forwarded;
    // The handler gets each request as it is made, and the host also keeps its own list, in the
    // same order.
    engine.host().onOpenSettings = [&](const std::string& name) { forwarded.push_back(name); };
    engine.host().StartDefaultSettingsActivity();
    engine.host().StartActivity("com.example.Settings");
    EXPECT_EQ(engine.host().settingsRequests(),
              (std::vector<std::string>{"", "com.example.Settings"}));
    EXPECT_EQ(forwarded, engine.host().settingsRequests());
}

TEST(EventTest, RemoveTakesTheSameOwnerAndMethod) {
    Event<int> e;
    int a = 0, b = 0;
    int ownerA = 0, ownerB = 0;
    e.Add(&ownerA, "M", [&](int v) { a += v; });
    e.Add(&ownerB, "M", [&](int v) { b += v; });
    // The owner matches but the name doesn't, so nothing is removed and both handlers get the
    // first Raise. After the second Remove only ownerB's handler is left, although it shares the
    // name, hence 1 and 2.
    e.Remove(&ownerA, "Other");
    e.Raise(1);
    e.Remove(&ownerA, "M");
    e.Raise(1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

} // namespace
} // namespace wp
