// The engine's semantics on small scenes: lifecycle timing, removal and destruction, find,
// broadcast, the missing-object stop, spawning, scene loads, time, physics and transforms.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

using engine::Ref;
using engine::SceneObject;
using engine::Vec3;
using nlohmann::json;
using testing::ElementsAre;

namespace {

// Shared by the behaviours below, which append one string per call they get, so the order of the
// entries is what the tests compare. It outlives a test, so the fixture clears it in SetUp.
std::vector<std::string> events;
// Gives entries such as "start:A@0". Frames count from 0, so the first frame after a load in a
// fresh engine is "@0".
std::string at(const engine::Behaviour& b, const char* what) {
    return std::string(what) + ":" + b.object().name() + "@" + std::to_string(b.engine().frameCount());
}

// Records every call it gets.
class Recorder : public engine::Behaviour {
public:
    // Set from a scene's "fields"; a recorder attached by code gets zeros here instead.
    int value = 0;
    float speed = 0;
    // Written in JSON as a path such as "Ship/gun"; in a spawned copy it leads to that copy's own
    // child.
    Ref target;
    engine::Template spawnMe;
    std::vector<int> list;
    int counter = 7;  // private, with an initial value
    bool removeInUpdate = false;
    bool attachInUpdate = false;

    // The strings are the contract with the tests: "fields" in the scene JSON and the message
    // names given to broadcast are matched against them. A member registered as hidden keeps its
    // initializer when the behaviour is attached by code, so counter reads 7 there while value
    // reads 0.
    static void describe(engine::ClassBuilder<Recorder>& c) {
        c.field("value", &Recorder::value)
            .field("speed", &Recorder::speed)
            .field("target", &Recorder::target)
            .field("spawnMe", &Recorder::spawnMe)
            .field("list", &Recorder::list)
            .field("removeInUpdate", &Recorder::removeInUpdate)
            .field("attachInUpdate", &Recorder::attachInUpdate)
            .hidden("counter", &Recorder::counter)
            .handler("Ping", &Recorder::Ping)
            .handler("Num", &Recorder::Num)
            .handler("Flt", &Recorder::Flt)
            .handler("Obj", &Recorder::Obj);
    }
    // No frame number here: creation runs at a load, an attach or a spawn, also before the first
    // frame.
    void awake() override { events.push_back("awake:" + object().name()); }
    void start() override { events.push_back(at(*this, "start")); }
    // Logs before it acts, so the frame in which a recorder removes itself still shows one update
    // entry.
    void update() override {
        events.push_back(at(*this, "update"));
        if (removeInUpdate) remove();
        if (attachInUpdate) {
            // Cleared before the attach so that one recorder is added, not another in every
            // following frame.
            attachInUpdate = false;
            engine().attach<Recorder>(object());
        }
    }
    // The receiver comes first: "contact:ball-wall" is the call on the ball, "contact:wall-ball"
    // the one on the wall.
    void onContact(SceneObject& other) override { events.push_back("contact:" + object().name() + "-" + other.name()); }
    void Ping() { events.push_back("Ping:" + object().name()); }
    void Num(int v) { events.push_back("Num:" + object().name() + "=" + std::to_string(v)); }
    // std::to_string writes six decimals, so 1.5 is logged as "1.500000".
    void Flt(float v) { events.push_back("Flt:" + object().name() + "=" + std::to_string(v)); }
    void Obj(Ref o) { events.push_back("Obj:" + object().name() + "=" + (o ? o->name() : "null")); }
};

// Uses an empty reference in every call; records whether the rest of the call ran.
class Thrower : public engine::Behaviour {
public:
    // Not registered in describe and not assigned in this class, so it stays empty and every use
    // of it stops the call.
    Ref nothing;
    static void describe(engine::ClassBuilder<Thrower>& c) { c.handler("Ping", &Thrower::Ping); }
    void start() override { use("start"); }
    void update() override { use("update"); }
    void onContact(SceneObject&) override { use("contact"); }
    void Ping() { use("Ping"); }
    // The "-before" entry proves that the step was entered. Using the empty reference then ends
    // the call, so an "-after" entry would mean that the stop failed.
    void use(const char* where) {
        events.push_back(std::string(where) + "-before");
        nothing->setTag("x");
        events.push_back(std::string(where) + "-after");
    }
};

// Spawns `litter` copies of `young` each frame, or one at its creation: the copies do the same.
class Breeder : public engine::Behaviour {
public:
    // A template reference, not an object. In the tests a "seed" object holds it with litter 0 and
    // atCreation false: it breeds nothing itself and just lets the test reach the template.
    engine::Template young;
    int litter = 0;
    bool atCreation = false;
    static void describe(engine::ClassBuilder<Breeder>& c) {
        c.field("young", &Breeder::young).field("litter", &Breeder::litter).field("atCreation", &Breeder::atCreation);
    }
    // Creation runs before spawn returns, so a template that names itself here nests one spawn
    // inside another instead of adding copies frame by frame.
    void awake() override {
        if (atCreation) engine().spawn(young);
    }
    void update() override {
        for (int i = 0; i < litter; ++i) engine().spawn(young);
    }
};

// Raises the standard exceptions of behaviour code: a number that does not parse, an index
// out of range.
class Strict : public engine::Behaviour {
public:
    // Registers nothing: no fields are needed, but the class still has to be known by name to the
    // scene.
    static void describe(engine::ClassBuilder<Strict>&) {}
    // std::stoi throws std::invalid_argument before push_back is reached, so no "parsed" entry
    // appears.
    void awake() override { events.push_back("parsed " + std::to_string(std::stoi("x"))); }
    // at(5) on an empty vector throws std::out_of_range, so this entry is not logged either.
    void start() override { events.push_back("read " + std::to_string(std::vector<int>().at(5))); }
};

// Draws `count` random numbers each frame, into `drawn` by its object's name.
std::map<std::string, std::vector<int>> drawn;
class Drawer : public engine::Behaviour {
public:
    int count = 1;
    static void describe(engine::ClassBuilder<Drawer>& c) { c.field("count", &Drawer::count); }
    // The results go to a map that SetUp does not clear; a test that reads it has to empty it
    // first, as sceneDraws does.
    void update() override {
        for (int i = 0; i < count; ++i) drawn[object().name()].push_back(engine().randomInt(0, 1000000));
    }
};

// Handed to build as a callback. The names have to equal the "class" strings in the scene JSON
// letter for letter.
void registerTestClasses(engine::Registry& r) {
    r.add<Recorder>("Recorder");
    r.add<Drawer>("Drawer");
    r.add<Breeder>("Breeder");
    r.add<Thrower>("Thrower беда 2");  // names may hold spaces and Cyrillic
    r.add<Strict>("Strict");
}

// Copies the top-level keys of extra over the name: a key already there is replaced whole, not
// merged, and a "name" in extra would win over the argument.
json node(const std::string& name, json extra = json::object()) {
    json o = {{"name", name}};
    for (auto& [k, v] : extra.items()) o[k] = v;
    return o;
}
json rec(json fields = json::object()) { return {{"class", "Recorder"}, {"fields", fields}}; }
// Size 8 is half the visible height: 16 units over 800 pixels, so 50 pixels per unit in the tests
// that convert between screen and world.
json camera() { return node("Main Camera", {{"camera", {{"size", 8}, {"main", true}}}}); }

// Compares whole entries, not parts of them: "update:A@1" does not match "update:A@10".
bool contains(const std::string& e) { return std::find(events.begin(), events.end(), e) != events.end(); }

// googletest makes a new fixture object, and with it a new engine, for each test. The event log is
// outside the fixture and needs the explicit clear.
class EngineTest : public testing::Test, public testing_support::EngineFixture {
protected:
    void SetUp() override { events.clear(); }
    // Builds three scenes: index 0 is "startup", 1 is "menu" and 2 is the scene named "1". The
    // mismatch between the name "1" and the index 1 is deliberate material for the load tests.
    void scene(json objects, std::vector<std::pair<std::string, json>> templates = {}) {
        build(registerTestClasses,
              {{"startup", {{"objects", objects}}},
               {"menu", {{"objects", json::array({camera()})}}},
               {"1", {{"objects", json::array({camera(), node("run-only")})}}}},
              templates);
        // This first load applies at once, so the creation calls are already in the log and obj()
        // can be used when scene() returns. Later loads wait for the end of a frame.
        engine->loadScene(0);
    }
};

// All starts of a frame come before its first update. Updates follow the order of creation, not
// the object: in frame 1 the recorder attached to A ticks after B, because it was made later than
// B's.
TEST_F(EngineTest, CreationRunsAtLoadStartBeforeFirstTickAndLateBehavioursStartNextFrame) {
    scene(json::array({camera(), node("A", {{"behaviours", {rec({{"attachInUpdate", true}})}}}),
                       node("B", {{"behaviours", {rec()}}})}));
    EXPECT_THAT(events, ElementsAre("awake:A", "awake:B"));
    frames(2);
    // A's attached recorder was created during frame 0's ticks: awake at once, start in frame 1.
    EXPECT_THAT(events, ElementsAre("awake:A", "awake:B", "start:A@0", "start:B@0", "update:A@0", "awake:A",
                                    "update:B@0", "start:A@1", "update:A@1", "update:B@1", "update:A@1"));
}

// Creation does not wait for activity, so all three awakes are logged. Once active again in frame
// 2, "off" starts and ticks in that same frame, and ticks ahead of "on" because it keeps its place
// in the creation order.
TEST_F(EngineTest, ABehaviourOfAnInactiveObjectWaitsToStartUntilTheObjectIsActive) {
    scene(json::array({camera(), node("off", {{"behaviours", {rec()}}}), node("gone", {{"behaviours", {rec()}}}),
                       node("on", {{"behaviours", {rec()}}})}));
    SceneObject& off = obj("off");
    SceneObject& gone = obj("gone");
    off.setActive(false);
    gone.setActive(false);
    engine->destroy(gone);  // freed without ever starting
    frames(2);
    EXPECT_THAT(events, ElementsAre("awake:off", "awake:gone", "awake:on", "start:on@0", "update:on@0", "update:on@1"));
    events.clear();
    off.setActive(true);
    frames(2);
    EXPECT_THAT(events, ElementsAre("start:off@2", "update:off@2", "update:on@2", "update:off@3", "update:on@3"));
}

// The scene's recorder and the attached one sit on the same object, which shows that the JSON
// values belong to one behaviour and are not shared with a second of its class.
TEST_F(EngineTest, AttachedBehaviourHasZeroPublicFieldsAndItsOwnPrivateInitialValues) {
    scene(
        json::array({camera(), node("A", {{"behaviours", {rec({{"value", 5}, {"speed", 2.5}, {"list", {1, 2}}})}}})}));
    auto& a = obj("A");
    auto& attached = engine->attach<Recorder>(a);
    // With two recorders on A, get returns the first, the one from the scene.
    EXPECT_EQ(a.get<Recorder>().value, 5);
    EXPECT_EQ(attached.value, 0);
    EXPECT_EQ(attached.speed, 0);
    EXPECT_TRUE(attached.list.empty());
    EXPECT_EQ(attached.counter, 7);
}

TEST_F(EngineTest, RemovalAndDestructionTakeEffectAtTheEndOfTheFrame) {
    scene(json::array({camera(), node("A", {{"behaviours", {rec({{"removeInUpdate", true}})}}}),
                       node("B", {{"children", {node("B child")}}})}));
    frames(1);
    // The removal asked for during the tick of frame 0 is done by the time that frame ends; find
    // then answers with a null pointer instead of stopping the call.
    EXPECT_EQ(obj("A").find<Recorder>(), nullptr);
    // Both references are taken before the destruction, to show that they turn empty by themselves
    // when their objects go.
    engine::Ref b = engine->find("B");
    engine::Ref child = engine->find("B child");
    engine->destroy(*b);
    EXPECT_TRUE(engine->find("B")) << "still found until the destruction takes effect";
    frames(1);
    EXPECT_FALSE(engine->find("B"));
    EXPECT_FALSE(b);
    EXPECT_FALSE(child) << "descendants go with it";
    EXPECT_EQ(std::count(events.begin(), events.end(), "update:A@0"), 1);
    EXPECT_FALSE(contains("update:A@1"));
}

// A frame is 1/60 s, so 0.5 s is 30 frames. After 29 frames 0.483 s have passed and A is still
// there; after 31 it is 0.517 s. Stepping over the exact 30th frame keeps rounding out of the
// result.
TEST_F(EngineTest, DelayedDestructionCountsScaledGameTime) {
    scene(json::array({camera(), node("A")}));
    engine->destroy(obj("A"), 0.5f);
    engine->setTimeScale(0);
    frames(60);
    EXPECT_TRUE(engine->find("A")) << "a paused game does not run the delay down";
    engine->setTimeScale(1);
    frames(29);
    EXPECT_TRUE(engine->find("A"));
    frames(2);
    EXPECT_FALSE(engine->find("A"));
}

// "inner" is active itself but has an inactive parent, and that is enough to hide it from find.
TEST_F(EngineTest, FindSeesOnlyActiveObjectsOfEveryLoadedSceneKeptOnesIncluded) {
    scene(json::array({camera(), node("kept"), node("hidden", {{"active", false}}),
                       node("parent off", {{"active", false}, {"children", {node("inner")}}})}));
    EXPECT_FALSE(engine->find("hidden"));
    EXPECT_FALSE(engine->find("inner"));
    EXPECT_FALSE(engine->find("nobody"));
    // Without this, "kept" would go with the startup scene when the next load applies.
    engine->keepAcrossLoads(obj("kept"));
    engine->loadScene("1");
    frames(1);
    EXPECT_EQ(engine->sceneName(), "1");
    EXPECT_TRUE(engine->find("kept"));
    EXPECT_TRUE(engine->find("run-only"));
    EXPECT_FALSE(engine->find("hidden"));
}

TEST_F(EngineTest, SceneIndexOneIsTheMenuNeverTheSceneNamedOneAndTheLastRequestWins) {
    scene(json::array({camera()}));
    engine->loadScene(1);
    EXPECT_EQ(engine->sceneIndex(), 0) << "loads happen at the end of the frame";
    frames(1);
    EXPECT_EQ(engine->sceneName(), "menu");
    // Three requests within one frame: the later ones replace the earlier, so just the index 1,
    // the menu, is loaded. Asking by the name "1" afterwards gives index 2.
    engine->loadScene("1");
    engine->loadScene(0);
    engine->loadScene(1);
    frames(1);
    EXPECT_EQ(engine->sceneName(), "menu");
    engine->loadScene("1");
    frames(1);
    EXPECT_EQ(engine->sceneIndex(), 2);
}

TEST_F(EngineTest, FirstRequestedLoadCanBeRedirected) {
    // Built by hand because scene() would load at once, and the redirect has to be in place before
    // that first load.
    build(registerTestClasses, {{"startup", {{"objects", json::array({camera()})}}},
                                {"menu", {{"objects", json::array({camera()})}}},
                                {"1", {{"objects", json::array({camera()})}}}});
    // The redirect is spent once: loading index 0 at the start leaves it alone, the first
    // loadScene(1) ends in scene "1", and the second one reaches the menu.
    engine->redirectFirstLoad("1");
    engine->loadScene(0);  // the application's own start is not redirected
    EXPECT_EQ(engine->sceneName(), "startup");
    engine->loadScene(1);
    frames(1);
    EXPECT_EQ(engine->sceneName(), "1");
    engine->loadScene(1);
    frames(1);
    EXPECT_EQ(engine->sceneName(), "menu");
}

TEST_F(EngineTest, BroadcastReachesTargetAndDescendantsWithItsArgument) {
    scene(json::array(
        {camera(),
         node("root",
              {{"behaviours", {rec()}},
               {"children",
                {node("kid", {{"behaviours", {rec()}}, {"children", {node("grandkid", {{"behaviours", {rec()}}})}}}),
                 node("plain")}}}),
         node("other", {{"behaviours", {rec()}}})}));
    // Drops the creation entries so that the log holds broadcasts alone.
    events.clear();
    auto& root = obj("root");
    // A parent gets the message before its children: root, kid, grandkid. "plain" has no behaviour
    // and is passed over, and "other" lies outside the tree.
    engine->broadcast(root, "Ping");
    engine->broadcast(obj("kid"), "Num", 3);
    engine->broadcast(obj("grandkid"), "Flt", 1.5f);
    engine->broadcast(obj("grandkid"), "Obj", Ref(obj("other")));
    // A name without a handler is not an error: it adds nothing to the log.
    engine->broadcast(root, "NoSuchMessage");
    engine->broadcast(obj("grandkid"), "Num", 2.75f);  // a float to an integer handler truncates
    EXPECT_THAT(events, ElementsAre("Ping:root", "Ping:kid", "Ping:grandkid", "Num:kid=3", "Num:grandkid=3",
                                    "Flt:grandkid=1.500000", "Obj:grandkid=other", "Num:grandkid=2"));
}

// The class throws in start, in every update and in its message handler, next to a recorder on
// another object that must not notice.
TEST_F(EngineTest, MissingObjectStopsOnlyTheInnermostCall) {
    scene(json::array({camera(), node("T", {{"behaviours", {{{"class", "Thrower беда 2"}}}}}),
                       node("R", {{"behaviours", {rec()}}})}));
    frames(2);
    EXPECT_TRUE(contains("start-before"));
    EXPECT_FALSE(contains("start-after"));
    EXPECT_EQ(std::count(events.begin(), events.end(), "update-before"), 2) << "a start that stopped counts as done";
    EXPECT_FALSE(contains("update-after"));
    EXPECT_TRUE(contains("update:R@1")) << "other behaviours go on";
    events.clear();
    auto& root = obj("T");
    // Attached after the thrower, so it is the later receiver of the message and shows whether the
    // broadcast survives the stop before it.
    engine->attach<Recorder>(root);
    // Cleared a second time because the attach has just logged "awake:T".
    events.clear();
    engine->broadcast(root, "Ping");
    EXPECT_THAT(events, ElementsAre("Ping-before", "Ping:T")) << "the broadcast goes on to its other receivers";
    // One stopped start, two stopped updates and one stopped Ping make four.
    EXPECT_GE(engine->missingStops(), 4u);
}

TEST_F(EngineTest, EveryStopIsToldWithStepClassPathAndReason) {
    // Built without loading, since the observer has to be set before the load to be told of the
    // stop in Strict's creation.
    build(registerTestClasses,
          {{"startup",
            {{"objects",
              json::array({camera(), node("holder", {{"children",
                                                      {node("T\nx", {{"behaviours", {{{"class", "Thrower беда 2"}}}}}),
                                                       node("S", {{"behaviours", {{{"class", "Strict"}}}}})}}})})}}}});
    std::vector<std::string> told;
    // Keeps the text, not the Stop itself, and captures told by reference, so told has to live as
    // long as the engine may still report.
    engine->setStopObserver([&told](const engine::Stop& stop) { told.push_back(stop.text()); });
    engine->loadScene(0);
    frames(2);
    engine->broadcast(obj("holder"), "Ping");
    // The object's name holds a line break; the message writes it as the four characters \x0A, so
    // a stop stays on one line.
    const std::string thrower = "of 'Thrower беда 2' on 'holder/T\\x0Ax': missing object (empty reference)";
    // Strict's start is still called although its creation stopped. The text after "out of range:
    // " comes from the standard library and differs between implementations, so that entry is
    // matched by its beginning. Strict has no update, hence the two tick stops are both Thrower's.
    EXPECT_THAT(
        told, ElementsAre("stop: creation of 'Strict' on 'holder/S': invalid argument: stoi", "stop: start " + thrower,
                          testing::StartsWith("stop: start of 'Strict' on 'holder/S': out of range: "),
                          "stop: tick " + thrower, "stop: tick " + thrower, "stop: message handler 'Ping' " + thrower));
    EXPECT_EQ(engine->missingStops(), told.size());
    EXPECT_THAT(events, testing::Each(testing::EndsWith("-before"))) << "no stopped step went on";
}

TEST_F(EngineTest, FrameHooksAreNotBehaviourCodeAndKeepWhatTheyThrow) {
    scene(json::array({camera()}));
    // Exceptions from behaviour calls are turned into stops; one from a hook passes through the
    // frame to the caller and is not counted.
    engine->addFrameHook([] { throw std::out_of_range("a fault in a hand-over"); });
    EXPECT_THROW(frames(1), std::out_of_range);
    EXPECT_EQ(engine->missingStops(), 0u);
}

TEST_F(EngineTest, MissingStopInContactHandler) {
    // Thrower stands before the recorder in the ball's list, so its stopped handler runs first and
    // the recorder's entry proves that delivery went on.
    scene(json::array({camera(),
                       node("ball", {{"position", {0, 0}},
                                     {"body", {{"type", "dynamic"}}},
                                     {"colliders", {{{"shape", "circle"}, {"radius", 0.25}}}},
                                     {"behaviours", {{{"class", "Thrower беда 2"}}, rec()}}}),
                       node("wall", {{"position", {1, 0}}, {"colliders", {{{"shape", "box"}, {"size", {0.5, 4}}}}}})}));
    // Gravity points sideways. The wall's near face is at 0.75 and the ball's radius is 0.25, so
    // it falls 0.5 units, which takes about a third of a second; 60 frames leave ample room.
    engine->setGravity({9.81f, 0});
    frames(60);
    EXPECT_TRUE(contains("contact-before"));
    EXPECT_FALSE(contains("contact-after"));
    EXPECT_TRUE(contains("contact:ball-wall")) << "the contact still reaches the ball's other behaviour";
}

TEST_F(EngineTest, SpawnCopiesTemplateWithReferencesIntoTheCopy) {
    // "Ship/gun" names an object inside the template and "Ship" the template itself. The two look
    // alike in the JSON but must behave differently in a copy, which is what the checks on target
    // and spawnMe tell apart.
    json tmpl = node("Ship", {{"position", {1, 2, 0}},
                              {"rotation", {0, 0, 30}},
                              {"behaviours", {rec({{"value", 9}, {"target", "Ship/gun"}, {"spawnMe", "Ship"}})}},
                              {"children", {node("gun", {{"position", {0, 1}}})}}});
    scene(json::array({camera(), node("holder", {{"behaviours", {rec({{"spawnMe", "Ship"}})}}})}), {{"Ship", tmpl}});
    engine::Template t = obj("holder").get<Recorder>().spawnMe;
    // Without a pose the copy takes the template's own, (1, 2) turned by 30 degrees; the second
    // spawn overrides both.
    Ref a = engine->spawn(t);
    Ref b = engine->spawn(t, {5, 5, 0}, engine::Quat::fromEuler({0, 0, 90}));
    EXPECT_EQ(a->templateName(), "Ship");
    EXPECT_NEAR(a->position().y, 2, 1e-5);
    EXPECT_NEAR(a->eulerAngles().z, 30, 1e-3);
    EXPECT_NEAR(b->eulerAngles().z, 90, 1e-3);
    Recorder& ra = a->get<Recorder>();
    Recorder& rb = b->get<Recorder>();
    EXPECT_EQ(ra.value, 9);
    EXPECT_EQ(ra.counter, 7);
    // Compared by address: each copy has to point to its own gun, not to the template's or the
    // other copy's.
    EXPECT_EQ(ra.target.get(), a->child("gun").get());
    EXPECT_EQ(rb.target.get(), b->child("gun").get());
    EXPECT_EQ(ra.spawnMe.get(), t.get()) << "a template reference stays a template reference";
    EXPECT_TRUE(contains("awake:Ship")) << "creation runs before spawn returns";
    // The gun of b: rotated 90 degrees, one unit up in local space -> one unit to the left.
    EXPECT_NEAR(b->child("gun")->position().x, 4, 1e-5);
    // Local (0, 1) turned by 90 degrees becomes (-1, 0); added to the ship's (5, 5) this gives (4,
    // 5).
    EXPECT_NEAR(b->child("gun")->position().y, 5, 1e-5);
    // A live object's copy takes the original's world position.
    Ref gunCopy = engine->spawn(b->child("gun"));
    EXPECT_NEAR(gunCopy->position().x, 4, 1e-5);
    // The copy of a child becomes a root object, so it keeps the world position without following
    // the ship.
    EXPECT_EQ(gunCopy->parent(), nullptr);
}

// Copies that copy themselves double every frame: past the ceiling of live objects every spawn
// is the missing-object stop, said once on the log, and the frames go on.
TEST_F(EngineTest, SpawningStopsAtTheCeilingOfLiveObjects) {
    // Each cell adds two a frame and stays itself, so one becomes three, then nine; ten such
    // frames would give 59049, past the ceiling of 20000. 18 frames therefore run well into the
    // refusals.
    const json cell =
        node("Cell", {{"behaviours", {{{"class", "Breeder"}, {"fields", {{"young", "Cell"}, {"litter", 2}}}}}}});
    scene(json::array(
              {camera(), node("seed", {{"behaviours", {{{"class", "Breeder"}, {"fields", {{"young", "Cell"}}}}}}})}),
          {{"Cell", cell}});
    // Starts the growth with a single cell; the seed itself has litter 0 and spawns nothing.
    engine->spawn(obj("seed").get<Breeder>().young);
    frames(18);
    EXPECT_LE(engine->liveObjects(), engine::Engine::kMaxLiveObjects);
    // The lower bound matters too: it shows that growth ran up to the ceiling and was not stopped
    // early by something else.
    EXPECT_GT(engine->liveObjects(), engine::Engine::kMaxLiveObjects - 4);
    EXPECT_GT(engine->missingStops(), 0u);
    // Many spawns are refused but one line is logged. The ASSERT also guards the index in the next
    // check.
    ASSERT_EQ(platform.logLines.size(), 1u);
    EXPECT_THAT(platform.logLines[0], testing::HasSubstr("20000 at most; 'Cell'"));
    // A scene load frees them all, and the count with them.
    engine->loadScene("menu");
    frames(1);
    // What is left is the menu's camera.
    EXPECT_EQ(engine->liveObjects(), 1u);
}

// A copy that copies itself at its creation: the nesting is refused before the stack runs out.
TEST_F(EngineTest, SpawningInsideCreationCallsIsBounded) {
    // The template names itself and spawns at creation, so a single call would recurse without end
    // if no depth limit held it.
    const json egg =
        node("Egg", {{"behaviours", {{{"class", "Breeder"}, {"fields", {{"young", "Egg"}, {"atCreation", true}}}}}}});
    scene(json::array(
              {camera(), node("seed", {{"behaviours", {{{"class", "Breeder"}, {"fields", {{"young", "Egg"}}}}}}})}),
          {{"Egg", egg}});
    engine->spawn(obj("seed").get<Breeder>().young);
    // The camera and the seed are the 2; every permitted level of nesting adds one egg. No frame
    // has run: all of it happens inside the one spawn call.
    EXPECT_EQ(engine->liveObjects(), 2u + engine::Engine::kMaxSpawnDepth);
    ASSERT_EQ(platform.logLines.size(), 1u);
    EXPECT_THAT(platform.logLines[0], testing::HasSubstr("'Egg' is spawned 64 deep"));
}

// Ten frames at scale 0 leave the clock and the ball at zero while R's tick still arrives in the
// last of them, "@9".
TEST_F(EngineTest, TimeScaleZeroStopsTimeAndPhysicsButNotTicks) {
    scene(json::array(
        {camera(), node("R", {{"behaviours", {rec()}}}),
         node("ball", {{"body", {{"type", "dynamic"}}}, {"colliders", {{{"shape", "circle"}, {"radius", 0.25}}}}})}));
    engine->setGravity({0, -9.81f});
    engine->setTimeScale(0);
    frames(10);
    EXPECT_EQ(engine->deltaTime(), 0);
    EXPECT_EQ(engine->gameTime(), 0);
    EXPECT_EQ(obj("ball").position().y, 0);
    EXPECT_TRUE(contains("update:R@9"));
    engine->setTimeScale(1);
    // One frame of five seconds. The delta is cut to kMaxFrameDelta, yet physics still moves the
    // ball within that shortened time.
    frames(1, 5.0);  // a long hitch is capped
    EXPECT_NEAR(engine->deltaTime(), engine::kMaxFrameDelta, 1e-6);
    EXPECT_LT(obj("ball").position().y, 0);
}

TEST_F(EngineTest, GravitySurvivesSceneLoadsAndWakesSleepingBodies) {
    scene(json::array(
        {camera(),
         node("ball", {{"body", {{"type", "dynamic"}}}, {"colliders", {{{"shape", "circle"}, {"radius", 0.25}}}}}),
         node("right wall", {{"position", {1, 0}}, {"colliders", {{{"shape", "box"}, {"size", {0.5, 4}}}}}}),
         node("left wall", {{"position", {-1, 0}}, {"colliders", {{{"shape", "box"}, {"size", {0.5, 4}}}}}})}));
    engine->setGravity({9.81f, 0});
    frames(240);  // lands and falls asleep at the right wall
    const float rightX = obj("ball").position().x;
    // The wall's near face is at 1 - 0.25, and the ball's centre rests one radius before it, at
    // 0.5.
    EXPECT_NEAR(rightX, 1 - 0.25 - 0.25, 0.02);
    // A resting body has to react to the new direction: if the change did not wake it, the ball
    // would stay at 0.5 instead of reaching -0.5 at the other wall.
    engine->setGravity({-9.81f, 0});
    frames(120);
    EXPECT_NEAR(obj("ball").position().x, -0.5, 0.02);
    engine->loadScene(1);
    frames(1);
    // The value set by code is still there after the menu has replaced the scene.
    EXPECT_EQ(engine->gravity().x, -9.81f);
}

// Covers the ways a collider can go out of step with its object: a move by code, a moved or
// deactivated parent, mirroring and a changed shape. In each case the next hit test has to see the
// current state.
TEST_F(EngineTest, ObjectMovedByCodeMovesItsBodyAndHitTestsGoThroughTheCamera) {
    scene(json::array(
        {camera(),
         node(
             "low",
             {{"position", {0, 0}}, {"sprite", {{"order", 1}}}, {"colliders", {{{"shape", "box"}, {"size", {2, 2}}}}}}),
         node(
             "high",
             {{"position", {0, 0}}, {"sprite", {{"order", 5}}}, {"colliders", {{{"shape", "box"}, {"size", {1, 1}}}}}}),
         node("mirror", {{"position", {3, 3}},
                         {"scale", {-1, 1, 1}},
                         {"colliders", {{{"shape", "box"}, {"size", {0.5, 0.5}}, {"offset", {1, 0}}}}}}),
         node("holder", {{"position", {-5, 0}},
                         {"children", {node("held", {{"colliders", {{{"shape", "box"}, {"size", {1, 1}}}}}})}}})}));
    frames(1);
    // Screen centre is the camera's position (0, 0).
    EXPECT_EQ(engine->hitTest(engine->screenToWorld({225, 400})).get(), &obj("high"));
    // The point is outside the 1 x 1 box of "high", which reaches to 0.5, and inside the 2 x 2 box
    // of "low", which reaches to 1.
    EXPECT_EQ(engine->hitTest({0.8f, 0.8f, 0}).get(), &obj("low"));
    // The scale of -1 turns the offset of 1 into -1, so the box is centred on (2, 3) and nothing
    // is left at (4, 3).
    EXPECT_EQ(engine->hitTest({2, 3, 0}).get(), &obj("mirror")) << "mirrored: the offset points the other way";
    EXPECT_FALSE(engine->hitTest({4, 3, 0}));
    obj("low").sprite().order = 9;  // a sprite brought to the front takes the hit tests
    EXPECT_EQ(engine->hitTest({0, 0, 0}).get(), &obj("low"));
    obj("low").sprite().order = 1;
    // Moved by setPosition with no frame run in between, so the hit tests right after it must
    // already find the new place.
    obj("high").setPosition({10, 10, 0});
    EXPECT_EQ(engine->hitTest({0, 0, 0}).get(), &obj("low"));
    EXPECT_EQ(engine->hitTest({10, 10, 0}).get(), &obj("high"));
    SceneObject& holder = obj("holder");
    EXPECT_EQ(engine->hitTest({-5, 0, 0}).get(), &obj("held"));
    holder.setPosition({-5, 6, 0});  // a body follows its moved parent
    EXPECT_FALSE(engine->hitTest({-5, 0, 0}));
    EXPECT_EQ(engine->hitTest({-5, 6, 0}).get(), &obj("held"));
    holder.setActive(false);
    EXPECT_FALSE(engine->hitTest({-5, 6, 0}));
    // Moved while inactive: the body has to pick up the new position when the object becomes
    // active again, not return to the old one.
    holder.setLocalPosition({-6, 6, 0});
    holder.setActive(true);
    EXPECT_EQ(engine->hitTest({-6, 6, 0}).get(), &obj("held"));
    // A collider made wider takes the hit tests of its new width once the body is reshaped.
    SceneObject& held = obj("held");
    // Collider data is plain and changing it does not alter the body by itself; reshapeBody
    // applies it. Width 3 around x = -6 spans -7.5 to -4.5, so -7.2 hits and -7.8 misses.
    held.body().colliders[0].shape.size.x = 3;
    engine->reshapeBody(held);
    EXPECT_EQ(engine->hitTest({-7.2f, 6, 0}).get(), &held);
    EXPECT_FALSE(engine->hitTest({-7.8f, 6, 0}));
    const auto px = engine->worldToScreen({1, 1, 0});
    EXPECT_NEAR(px.x, 225 + 50, 1e-3);  // 800 px show 16 units: 50 px per unit
    // Screen y grows downward and world y upward, so one unit up is 50 pixels less.
    EXPECT_NEAR(px.y, 400 - 50, 1e-3);
}

// The main camera is the first one in scene order that is flagged main and active together with
// its parents. The steps change one condition at a time and ask again without running a frame.
TEST_F(EngineTest, MainCameraFollowsActiveFlagsMainFlagsParentsDestructionAndLoads) {
    auto cam = [](const std::string& name, bool main) {
        return node(name, {{"camera", {{"size", 8}, {"main", main}}}});
    };
    scene(json::array({cam("A", true), node("rig", {{"children", {cam("B", false)}}}), cam("C", true)}));
    SceneObject& a = obj("A");
    SceneObject& b = obj("B");
    SceneObject& rig = obj("rig");
    SceneObject& c = obj("C");
    EXPECT_EQ(engine->mainCamera(), &a);
    b.camera().main = true;  // plain data: the next look sees it
    EXPECT_EQ(engine->mainCamera(), &a) << "the first one counts";
    a.setActive(false);
    EXPECT_EQ(engine->mainCamera(), &b);
    rig.setActive(false);
    EXPECT_EQ(engine->mainCamera(), &c);
    rig.setActive(true);
    a.setActive(true);
    a.camera().main = false;
    EXPECT_EQ(engine->mainCamera(), &b);
    // B now depends on A's activity instead of rig's, so switching A off takes B out and C is
    // next.
    b.setParent(&a);  // under an inactive parent
    a.setActive(false);
    EXPECT_EQ(engine->mainCamera(), &c);
    // The plain reference c must not be used after the following frame, which frees the object.
    // With A inactive and B under it no camera is left, and the answer is a null pointer.
    engine->destroy(c);
    frames(1);
    EXPECT_EQ(engine->mainCamera(), nullptr);
    a.setActive(true);
    // B is flagged main but comes from another scene, so it is second choice until the loaded
    // scene has no camera of its own.
    engine->keepAcrossLoads(b);
    engine->loadScene("1");
    frames(1);
    EXPECT_EQ(engine->mainCamera(), &obj("Main Camera")) << "the current scene's own camera first";
    engine->destroy(obj("Main Camera"));
    frames(1);
    EXPECT_EQ(engine->mainCamera(), &b) << "then a kept one";
}

TEST_F(EngineTest, ContactBeginIsDeliveredToBothObjectsOnce) {
    scene(json::array({camera(),
                       node("ball", {{"body", {{"type", "dynamic"}}},
                                     {"colliders", {{{"shape", "circle"}, {"radius", 0.25}}}},
                                     {"behaviours", {rec()}}}),
                       node("wall", {{"position", {1, 0}},
                                     {"colliders", {{{"shape", "box"}, {"size", {0.5, 4}}}}},
                                     {"behaviours", {rec()}}})}));
    engine->setGravity({9.81f, 0});
    // The ball lies against the wall for most of these frames, so a count of 1 shows that a
    // lasting contact is not reported again.
    frames(120);
    EXPECT_EQ(std::count(events.begin(), events.end(), "contact:ball-wall"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "contact:wall-ball"), 1);
}

TEST_F(EngineTest, TransformsComposeThroughParentsAndReparentingKeepsTheWorldPose) {
    scene(json::array({camera(),
                       node("p", {{"position", {1, 0}},
                                  {"rotation", 90},
                                  {"scale", {2, 2, 1}},
                                  {"children", {node("c", {{"position", {1, 0}}, {"rotation", -30}})}}}),
                       node("q", {{"position", {-5, 0}}})}));
    auto& c = obj("c");
    // c's local (1, 0) is scaled to (2, 0), turned by 90 degrees to (0, 2) and moved by p's (1,
    // 0), which gives (1, 2). Its world angle is 90 - 30 = 60.
    EXPECT_NEAR(c.position().x, 1, 1e-5);
    EXPECT_NEAR(c.position().y, 2, 1e-5);
    EXPECT_NEAR(c.localEulerAngles().z, 330, 1e-3) << "angles read back in [0, 360)";
    EXPECT_NEAR(c.eulerAngles().z, 60, 1e-3);
    // The flag asks for the world pose to be kept. q has no scale, so the factor 2 that came from
    // p has to move into c's own local scale.
    c.setParent(&obj("q"), true);
    EXPECT_NEAR(c.position().x, 1, 1e-5);
    EXPECT_NEAR(c.position().y, 2, 1e-5);
    EXPECT_NEAR(c.localScale().x, 2, 1e-5);
    c.translate({0, 1, 0}, true);  // along its own up axis, rotated 60 degrees
    // Up turned by 60 degrees is (-0.866, 0.5), so x drops to about 0.134. The step is one world
    // unit: c's scale of 2 does not stretch it.
    EXPECT_NEAR(c.position().x, 1 - std::sin(60 * M_PI / 180), 1e-4);
    c.setLocalEulerAngles({10, 20, -4});
    EXPECT_NEAR(c.localEulerAngles().z, 356, 1e-4);
}

// The integer range leaves out its upper end, while the float range is allowed to reach it.
TEST_F(EngineTest, RandomNumbersStayInTheirRangesAndFollowTheSeed) {
    scene(json::array({camera()}));
    std::vector<int> seen(4, 0);
    for (int i = 0; i < 2000; ++i) {
        const int v = engine->randomInt(-1, 3);
        ASSERT_GE(v, -1);
        ASSERT_LT(v, 3);
        // Shifts the values -1 to 2 onto the indices 0 to 3; the ASSERTs above keep the index
        // within the vector.
        ++seen[v + 1];
        const float f = engine->randomFloat(1.9f, 5.2f);
        ASSERT_GE(f, 1.9f);
        ASSERT_LE(f, 5.2f);
    }
    // Four values in 2000 draws give about 500 each; 350 is far enough below not to fail by
    // chance.
    for (int n : seen) EXPECT_GT(n, 350);
    EXPECT_EQ(engine->randomInt(15, 16), 15);
    // An empty range gives back its lower end instead of failing.
    EXPECT_EQ(engine->randomInt(5, 5), 5);
    testing_support::EngineFixture other;
    other.build(registerTestClasses, {{"startup", {{"objects", json::array()}}}});
    testing_support::EngineFixture same;
    same.build(registerTestClasses, {{"startup", {{"objects", json::array()}}}});
    // Two engines built alike and not reseeded have to give the same sequence.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(other.engine->randomInt(0, 1000), same.engine->randomInt(0, 1000));
}

// What a scene draws depends on its seed alone, not on what the objects kept across loads draw.
TEST_F(EngineTest, KeptObjectsDrawFromAStreamOfTheirOwnAndAReseedStartsTheSceneAgain) {
    // Plays one complete run in an engine of its own and returns what the "run" object drew. A
    // reseed of 0 means that none is made.
    auto sceneDraws = [](int keptCount, std::uint32_t reseed) {
        drawn.clear();
        testing_support::EngineFixture f;
        auto drawer = [](const char* name, int count) {
            return node(name, {{"behaviours", {{{"class", "Drawer"}, {"fields", {{"count", count}}}}}}});
        };
        f.build(registerTestClasses, {{"startup", {{"objects", json::array({camera(), drawer("kept", keptCount)})}}},
                                      {"run", {{"objects", json::array({camera(), drawer("run", 2)})}}}});
        f.engine->loadScene(0);
        f.engine->keepAcrossLoads(f.obj("kept"));
        f.frames(3);
        f.engine->loadScene("run");
        f.frames(1);  // the load applies at its end
        // Comes after the load has applied and before the new scene's first tick, so the seed
        // covers all of its draws.
        if (reseed) f.engine->reseed(reseed);
        // Two draws in each of ten frames give the 20 numbers expected below.
        f.frames(10);
        return drawn["run"];
    };
    const std::vector<int> quiet = sceneDraws(0, 0);
    ASSERT_EQ(quiet.size(), 20u);
    // The kept object draws seven numbers a frame before and after the load. If it shared the
    // scene's stream, the run's numbers would shift.
    EXPECT_EQ(sceneDraws(7, 0), quiet);
    const std::vector<int> fromSeed = sceneDraws(0, 99);
    EXPECT_NE(fromSeed, quiet);
    // The same holds after a reseed: with seed 99 the five extra draws a frame change nothing for
    // the scene.
    EXPECT_EQ(sceneDraws(5, 99), fromSeed);
}

TEST_F(EngineTest, ClockAdvancesWithUnscaledTimeAcrossMidnight) {
    scene(json::array({camera()}));
    platform.start = {2026, 12, 31, 23, 59, 59};
    engine->setTimeScale(0);
    // 61 frames are 1.017 s, just past the second that is missing to midnight; the extra frame
    // keeps rounding from leaving the clock at 59. Time scale 0 shows that the clock does not
    // depend on game time.
    frames(61);
    const auto t = engine->now();
    EXPECT_EQ(t.year, 2027);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.second, 0);
}

}  // namespace

namespace {

TEST_F(EngineTest, SuspendedFramesRunOnlyTheHooksAndDropPresses) {
    scene(json::array({camera(), node("R", {{"behaviours", {rec()}}})}));
    int hooks = 0;
    // The hook is the one thing that still runs while suspended, so the resume has to come from
    // it. Call 1 is the normal frame, calls 2 to 4 are suspended, call 5 resumes.
    engine->addFrameHook([&] {
        ++hooks;
        if (hooks == 5) engine->resume();
    });
    frames(1);
    engine->suspend();
    events.clear();
    engine->queuePress({10, 10});
    frames(3);
    EXPECT_TRUE(events.empty()) << "no starts or ticks while suspended";
    // Four frames have passed, but game time holds just the one before the suspension, while real
    // time counts all four.
    EXPECT_NEAR(engine->gameTime(), 1.0 / 60, 1e-9);
    EXPECT_NEAR(engine->realTime(), 4.0 / 60, 1e-6) << "the clock goes on";
    frames(1);  // the fifth hook resumes at the top of this frame
    EXPECT_FALSE(engine->pointerPressed()) << "a press made under the cover never reaches the game";
    // One ordinary frame: the time spent suspended is not handed to the game as a large step.
    EXPECT_NEAR(engine->deltaTime(), 1.0 / 60, 1e-7);
    EXPECT_NEAR(engine->gameTime(), 2.0 / 60, 1e-7);
    // Suspended frames are still counted, so the first tick after the resume is in frame 4, not 1.
    EXPECT_TRUE(contains("update:R@4"));
}

}  // namespace

namespace {

TEST_F(EngineTest, SceneHooksRunAfterEachLoadsCreationCallsAndBeforeItsFirstStart) {
    build(registerTestClasses,
          {{"startup", {{"objects", json::array({camera(), node("A", {{"behaviours", {rec()}}})})}}},
           {"menu", {{"objects", json::array({camera(), node("M", {{"behaviours", {rec()}}})})}}}});
    // Logs into the same list as the recorders, which places the hook between the "awake" and
    // "start" entries of each scene.
    engine->addSceneHook([&] { events.push_back("hook:" + engine->sceneName()); });
    engine->loadScene(0);
    frames(1);
    // Requested between frames 0 and 1, it applies at the end of frame 1: A still ticks there, and
    // M starts in frame 2.
    engine->loadScene(1);  // at the end of the next frame
    frames(2);
    EXPECT_THAT(events, ElementsAre("awake:A", "hook:startup", "start:A@0", "update:A@0", "update:A@1", "awake:M",
                                    "hook:menu", "start:M@2", "update:M@2"));
}

TEST_F(EngineTest, HiddenHandlersRunOnceForEachChangeAndAStoppedOneStopsAlone) {
    scene(json::array({camera()}));
    std::vector<bool> seen;
    engine->addHiddenHandler([&](bool hidden) {
        seen.push_back(hidden);
        (void)engine::Ref()->name();  // a missing object: this handler's call ends here
    });
    // Pushes the opposite value, so the two handlers can be told apart: true, false for hiding,
    // then false, true for showing. Its entries also prove that the stop in the first handler did
    // not keep it from running.
    engine->addHiddenHandler([&](bool hidden) { seen.push_back(!hidden); });
    EXPECT_FALSE(engine->hidden());
    engine->setHidden(false);
    EXPECT_TRUE(seen.empty()) << "no change, no call";
    engine->setHidden(true);
    // Repeats the current state on purpose; a call here would add two more entries to the four
    // expected.
    engine->setHidden(true);
    EXPECT_TRUE(engine->hidden());
    engine->setHidden(false);
    EXPECT_THAT(seen, ElementsAre(true, false, false, true));
}

}  // namespace
