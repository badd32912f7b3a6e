// The scene data loader: building objects, parts and behaviour fields from JSON, resolving
// object paths and template names, the field dump and copy used by spawning, and the problems
// reported for broken data.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/data/SceneData.h"

namespace {

using engine::Behaviour;
using engine::ClassBuilder;
using engine::Color;
using engine::Problem;
using engine::Ref;
using engine::SceneObject;
using engine::Template;
using engine::Vec3;
using nlohmann::json;

// Holds one field of every kind, singly and as a list, plus a private one.
struct Probe : Behaviour {
    // The initial values differ from those kLevel gives, so a test can tell a field that was set
    // from one left alone. The nines in offset show whether a missing z is written as 0 or
    // skipped.
    int count = 7;
    float speed = 1.5f;
    bool on = false;
    std::string label = "initial";
    Color tint{1, 1, 1, 1};
    Vec3 offset{9, 9, 9};
    // A Ref can be given an object path or {"template": name}; a Template field takes just a
    // template's name. target and shot cover the two forms of Ref.
    Ref target;
    Ref shot;
    Template spawn;
    engine::PictureRef picture;
    engine::ClipRef sound;
    std::vector<int> counts;
    std::vector<float> speeds;
    std::vector<bool> flags;
    std::vector<std::string> labels;
    std::vector<Color> tints;
    std::vector<Vec3> offsets;
    std::vector<Ref> targets;
    std::vector<Template> spawns;
    std::vector<engine::PictureRef> pictures;
    std::vector<engine::ClipRef> sounds;
    // Data may not set this field. Its initial 3 is what the dump shows and what a copy must still
    // hold.
    int secret = 3;

    // Ties the names used in JSON to the members. Loading, dumping and copying work through this
    // list, so a new member also needs an entry here and, as the dump test compares whole objects,
    // a value in that test's expected JSON.
    static void describe(ClassBuilder<Probe>& c) {
        c.field("Count", &Probe::count).field("Speed", &Probe::speed).field("On", &Probe::on);
        c.field("Label", &Probe::label).field("Tint", &Probe::tint).field("Offset", &Probe::offset);
        c.field("Target", &Probe::target).field("Shot", &Probe::shot).field("Spawn", &Probe::spawn);
        c.field("Picture", &Probe::picture).field("Sound", &Probe::sound);
        c.field("Counts", &Probe::counts).field("Speeds", &Probe::speeds).field("Flags", &Probe::flags);
        c.field("Labels", &Probe::labels).field("Tints", &Probe::tints).field("Offsets", &Probe::offsets);
        c.field("Targets", &Probe::targets).field("Spawns", &Probe::spawns);
        c.field("Pictures", &Probe::pictures).field("Sounds", &Probe::sounds);
        // A hidden field stays in the class's field list, so the dump shows it, but scene data
        // that names it is refused as private and copyField leaves it alone.
        c.hidden("Secret", &Probe::secret);
    }
};

// A second class on the same object, for checking that behaviours keep their order and that each
// one reports its own class.
struct Marker : Behaviour {
    Ref next;
    static void describe(ClassBuilder<Marker>& c) { c.field("Next", &Marker::next); }
};

// Spawns its Young from its frame calls (as a generator does); Keep only when asked.
struct Breeder : Behaviour {
    std::vector<engine::Template> young;
    engine::Template keep;
    static void describe(ClassBuilder<Breeder>& c) {
        // Both members hold templates, and the registration is what separates them: the check for
        // endless spawning follows spawnedField entries and passes over plain ones.
        c.spawnedField("Young", &Breeder::young).field("Keep", &Breeder::keep);
    }
};

// These names are what "class" in the JSON refers to. "Nope" is deliberately not among them, so
// tests can use it as an unknown class.
engine::Registry testRegistry() {
    engine::Registry r;
    r.add<Probe>("Probe");
    r.add<Marker>("Marker");
    r.add<Breeder>("Breeder");
    return r;
}

// Gives an empty string when there are no problems, so comparing the result with "" both tests for
// none and prints them when there are some. Each problem starts on a new line to read well after a
// test message.
std::string describe(const std::vector<Problem>& problems) {
    std::string s;
    for (const auto& p : problems) s += "\n  " + p.text();
    return s;
}

// A picture's polygon lists its points as flat x, y numbers, so six numbers are three points; a
// collider's polygon uses nested pairs instead. The square's colour leaves out alpha to check that
// it becomes 1.
const char* const kPictures = R"({
    "square": {"shapes": [{"type": "rect", "w": 1, "h": 1, "angle": 15, "color": [1, 0, 0]}]},
    "circle": {"shapes": [{"type": "circle", "radius": 0.5}, {"type": "polygon", "points": [0, 0, 1, 0, 0, 1]}]}
})";

// "wave" stands before "notes" here, while the loaded text is expected with "notes" first, as
// nlohmann's default objects keep their keys sorted.
const char* const kClips = R"({"jump": {"length": 0.15, "synth": {"wave": "square", "notes": [60, 64]}}})";

// One scene that uses the object parts in both short and full forms: vectors with and without z,
// colours with and without alpha, rotation as one number and as three. Player names Wall although
// Wall comes later in the list, so paths can be resolved only after the objects have been built.
const char* const kLevel = R"({"objects": [
  {"name": "Player", "tag": "Hero", "active": false, "position": [1, 2], "rotation": 90, "scale": [2, 3],
   "sprite": {"picture": "square", "color": [2, 0.5, 0], "order": 3, "size": [2, 1]},
   "text": {"text": "Hi", "size": 0.25, "color": [0, 0, 0, 0.5], "anchor": "left", "order": 7},
   "trail": {"texture": "circle", "time": 0.75, "width": 0.125, "color": [1, 0, 0], "order": -1},
   "audio": {"clip": "jump", "loop": true, "volume": 0.5, "play_on_start": true},
   "body": {"type": "dynamic", "fixed_rotation": true, "bullet": true, "gravity_scale": 0.5, "linear_damping": 0.25},
   "colliders": [
     {"shape": "box", "size": [1, 2], "offset": [0.5, 0], "angle": 45, "friction": 0.25, "restitution": 0.5,
      "density": 2, "sensor": true},
     {"shape": "circle", "radius": 0.75},
     {"shape": "polygon", "points": [[0, 0], [1, 0], [0, 1]]},
     {"shape": "chain", "points": [[0, 0], [1, 0], [1, 1]], "loop": true}],
   "behaviours": [
     {"class": "Probe", "fields": {
        "Count": -42, "Speed": 2.5, "On": true, "Label": "héllo", "Tint": [2, 0.5, 0], "Offset": [1, 2],
        "Target": "Player/Gun/Muzzle", "Shot": {"template": "Shot"}, "Spawn": "Shot",
        "Picture": "circle", "Sound": "jump",
        "Counts": [1, 2147483647], "Speeds": [0.1, -3], "Flags": [true, false, true], "Labels": ["a", ""],
        "Tints": [[1, 1, 1, 0.5]], "Offsets": [[1, 2, 3], [4, 5]],
        "Targets": ["Wall", null, "Player/Gun", {"template": "Ring"}], "Spawns": ["Ring", null],
        "Pictures": ["square", null], "Sounds": [null, "jump"]}},
     {"class": "Marker", "fields": {"Next": "Wall"}}],
   "children": [
     {"name": "Gun", "position": [0, 1, -2], "rotation": [10, 20, 30], "scale": [1, 1, 5],
      "children": [{"name": "Muzzle"}]}]},
  {"name": "Wall", "colliders": [{"shape": "box", "size": [1, 4]}]},
  {"name": "Main Camera", "camera": {"size": 8, "background": [0.1, 0.2, 0.3], "main": false, "band_order": 3}}
]})";

// Listed before Ring although it names Ring, and naming itself: order must not matter.
const char* const kShot = R"({"name": "Shot", "children": [{"name": "Tip", "sprite": {"picture": "circle"}}],
  "behaviours": [{"class": "Probe", "fields": {"Target": "Shot/Tip", "Spawn": "Shot", "Spawns": ["Ring"]}}]})";
// Gives a value to Spawn alone, so its other fields show the class's initial values. Shot and Ring
// name each other, which is allowed here because Probe registers these fields as plain ones, not
// as spawned.
const char* const kRing = R"({"name": "Ring", "behaviours": [{"class": "Probe", "fields": {"Spawn": "Shot"}}]})";

// Returns a plain pointer that owns nothing, so it may be used only while the tree it points into
// is alive. Tests compare it with null to see whether the child exists.
SceneObject* child(SceneObject& o, const std::string& name) { return o.child(name).get(); }

// A library of the scenes above, built in memory.
class ValidLibrary : public ::testing::Test {
protected:
    // Loads the library, then builds scene 0 and picks out the objects that the tests share. The
    // problem list is checked after each of the two steps, so a failure shows which one caused it.
    // A failed ASSERT in SetUp also keeps the test body from running with null pointers.
    void SetUp() override {
        library = engine::SceneLibrary::fromJson(
            {"level", "empty"}, {{"level", json::parse(kLevel)}, {"empty", json::parse(R"({"objects": []})")}},
            {{"Shot", json::parse(kShot)}, {"Ring", json::parse(kRing)}}, json::parse(kPictures), json::parse(kClips),
            registry, problems);
        ASSERT_TRUE(problems.empty()) << describe(problems);
        roots = library->buildScene(0, problems);
        ASSERT_TRUE(problems.empty()) << describe(problems);
        // The tests use the roots by position, in the order of the file: Player, Wall, Main
        // Camera. A new object in kLevel belongs at the end and changes this count.
        ASSERT_EQ(roots.size(), 3u);
        player = roots[0].get();
        ASSERT_EQ(player->behaviours().size(), 2u);
        // Gives null if the first behaviour is of another class, so this also checks that the
        // listed order was kept.
        probe = dynamic_cast<Probe*>(player->behaviours()[0].get());
        ASSERT_NE(probe, nullptr);
    }

    // Members are destroyed in reverse order, so the objects go before the library and the library
    // before the registry. Keep that order: sprites, trails and sounds point straight at assets
    // stored in the library.
    engine::Registry registry = testRegistry();
    std::vector<Problem> problems;
    std::unique_ptr<engine::SceneLibrary> library;
    std::vector<std::shared_ptr<SceneObject>> roots;
    // These two only point into roots and own nothing; they stay valid as long as roots is left as
    // SetUp made it.
    SceneObject* player = nullptr;
    Probe* probe = nullptr;
};

// A scene's number is its place in the build list, and an unknown name gives -1. Template names
// come back in the order they were given, Shot before Ring, and not sorted.
TEST_F(ValidLibrary, BuildListAndTemplatesAreKnownByName) {
    EXPECT_EQ(library->sceneCount(), 2);
    EXPECT_EQ(library->indexOf("empty"), 1);
    EXPECT_EQ(library->indexOf("nope"), -1);
    EXPECT_EQ(library->nameOf(0), "level");
    // An empty scene is valid: it gives no roots and adds no problem.
    EXPECT_TRUE(library->buildScene(1, problems).empty());
    EXPECT_EQ(library->templateNames(), (std::vector<std::string>{"Shot", "Ring"}));
    EXPECT_FALSE(library->templ("Nope"));
    // The synth settings are kept as compact JSON text, not as separate values, so this compares
    // the exact string, including the order of its keys.
    EXPECT_EQ(library->assets().clips.at("jump").synth, R"({"notes":[60,64],"wave":"square"})");
    const auto& circle = library->assets().pictures.at("circle");
    ASSERT_EQ(circle.shapes.size(), 2u);
    EXPECT_EQ(circle.shapes[1].kind, engine::PictureShape::Kind::Polygon);
    EXPECT_EQ(circle.shapes[1].points, (std::vector<float>{0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(library->assets().pictures.at("square").shapes[0].color, (Color{1, 0, 0, 1}));
}

// Checks the parts of Player one by one against kLevel, then the Gun below it, then the two
// plainer roots.
TEST_F(ValidLibrary, ObjectsGetTheirTransformPartsAndHierarchy) {
    EXPECT_EQ(player->name(), "Player");
    EXPECT_EQ(player->tag(), "Hero");
    EXPECT_FALSE(player->activeSelf());
    // Two numbers leave z at 0 for a position. The scale below fills z with 1 instead, since 0
    // would flatten the object.
    EXPECT_EQ(player->localPosition(), (Vec3{1, 2, 0}));
    // A single number is an angle in degrees about z; three numbers, as on the Gun, are the angles
    // about x, y and z.
    EXPECT_NEAR(player->localEulerAngles().z, 90, 1e-3);
    EXPECT_EQ(player->localScale(), (Vec3{2, 3, 1}));
    EXPECT_FALSE(player->isTemplate());

    const auto& assets = library->assets();
    // Compares addresses, not contents: the sprite must point at the picture stored in the library
    // and not at a copy.
    EXPECT_EQ(player->sprite().picture.picture, &assets.pictures.at("square"));
    // The red of 2 must come through unchanged, so colours are not cut down to 1, and the missing
    // alpha becomes 1.
    EXPECT_EQ(player->sprite().color, (Color{2, 0.5f, 0, 1}));
    EXPECT_EQ(player->sprite().order, 3);
    EXPECT_EQ(player->sprite().width, 2);
    EXPECT_EQ(player->sprite().height, 1);
    EXPECT_EQ(player->text().text, "Hi");
    EXPECT_EQ(player->text().size, 0.25f);
    EXPECT_EQ(player->text().color, (Color{0, 0, 0, 0.5f}));
    EXPECT_EQ(player->text().anchor, engine::TextLabel::Anchor::Left);
    EXPECT_EQ(player->text().order, 7);
    EXPECT_EQ(player->trail().texture.picture, &assets.pictures.at("circle"));
    EXPECT_EQ(player->trail().time, 0.75f);
    EXPECT_EQ(player->trail().width, 0.125f);
    EXPECT_EQ(player->trail().order, -1);
    EXPECT_EQ(player->audio().clip.clip, &assets.clips.at("jump"));
    EXPECT_TRUE(player->audio().loop);
    EXPECT_EQ(player->audio().volume, 0.5f);
    EXPECT_TRUE(player->audio().playOnStart);
    EXPECT_FALSE(player->hasCamera());

    const engine::Body& body = player->body();
    EXPECT_EQ(body.def.type, engine::physics::BodyType::Dynamic);
    EXPECT_TRUE(body.def.fixedRotation);
    EXPECT_TRUE(body.def.bullet);
    EXPECT_EQ(body.def.gravityScale, 0.5f);
    EXPECT_EQ(body.def.linearDamping, 0.25f);
    // The count has to be checked first because the colliders are then read by index, in the order
    // of the file.
    ASSERT_EQ(body.colliders.size(), 4u);
    using Kind = engine::physics::Shape::Kind;
    const auto& box = body.colliders[0];
    EXPECT_EQ(box.shape.kind, Kind::Box);
    EXPECT_EQ(box.shape.size.x, 1);
    EXPECT_EQ(box.shape.size.y, 2);
    EXPECT_EQ(box.shape.offset.x, 0.5f);
    EXPECT_EQ(box.shape.angleDeg, 45);
    EXPECT_EQ(box.friction, 0.25f);
    EXPECT_EQ(box.restitution, 0.5f);
    EXPECT_EQ(box.density, 2);
    EXPECT_TRUE(box.sensor);
    EXPECT_EQ(body.colliders[1].shape.radius, 0.75f);
    EXPECT_EQ(body.colliders[2].shape.points.size(), 3u);
    EXPECT_EQ(body.colliders[3].shape.kind, Kind::Chain);
    EXPECT_TRUE(body.colliders[3].shape.loop);

    SceneObject* gun = child(*player, "Gun");
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->parent(), player);
    EXPECT_EQ(gun->localPosition(), (Vec3{0, 1, -2}));
    EXPECT_EQ(gun->localScale(), (Vec3{1, 1, 5}));
    EXPECT_NEAR(gun->localEulerAngles().x, 10, 1e-3);
    EXPECT_NEAR(gun->localEulerAngles().y, 20, 1e-3);
    EXPECT_NEAR(gun->localEulerAngles().z, 30, 1e-3);
    EXPECT_NE(child(*gun, "Muzzle"), nullptr);

    // Colliders alone give a default static body.
    SceneObject& wall = *roots[1];
    // Wall has no "body" entry, so this body can only have come from its collider.
    ASSERT_TRUE(wall.hasBody());
    EXPECT_EQ(wall.body().def.type, engine::physics::BodyType::Static);
    ASSERT_EQ(wall.body().colliders.size(), 1u);
    EXPECT_EQ(wall.body().colliders[0].shape.size.y, 4);

    SceneObject& camera = *roots[2];
    EXPECT_EQ(camera.camera().orthographicSize, 8);
    // The background is given as three numbers, so its alpha must also become 1.
    EXPECT_EQ(camera.camera().background, (Color{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_FALSE(camera.camera().main);
    EXPECT_EQ(camera.camera().bandOrder, 3);
}

// A behaviour must know the object it sits on and the class it was registered as, whatever its
// place in the list.
TEST_F(ValidLibrary, BehavioursKeepTheirOrderObjectAndClass) {
    EXPECT_EQ(&probe->object(), player);
    EXPECT_EQ(probe->classInfo().name, "Probe");
    auto* marker = dynamic_cast<Marker*>(player->behaviours()[1].get());
    ASSERT_NE(marker, nullptr);
    // Wall is listed after Player, so this reference points forward in the file.
    EXPECT_EQ(marker->next.get(), roots[1].get());
    EXPECT_EQ(marker->classInfo().name, "Marker");
}

// Reading the fields from data and dumping them again gives the data back in its full form:
// colours with alpha, vectors with z, objects and templates by name.
TEST_F(ValidLibrary, FieldsOfEveryKindAreSetAndDumpedBack) {
    // Objects are dumped by their bare name, so "Player/Gun/Muzzle" comes back as "Muzzle", which
    // would not load again as a path. The 0.1 in Speeds must come back as the double 0.1: the
    // float simply widened would be about 0.1000000015 and the exact comparison would fail. Secret
    // appears too, although data cannot set it.
    const json expected = json::parse(R"({
        "Count": -42, "Speed": 2.5, "On": true, "Label": "héllo", "Tint": [2, 0.5, 0, 1], "Offset": [1, 2, 0],
        "Target": "Muzzle", "Shot": "Shot", "Spawn": "Shot", "Picture": "circle", "Sound": "jump",
        "Counts": [1, 2147483647], "Speeds": [0.1, -3], "Flags": [true, false, true], "Labels": ["a", ""],
        "Tints": [[1, 1, 1, 0.5]], "Offsets": [[1, 2, 3], [4, 5, 0]],
        "Targets": ["Wall", null, "Gun", "Ring"], "Spawns": ["Ring", null],
        "Pictures": ["square", null], "Sounds": [null, "jump"], "Secret": 3})");
    json dumped = json::object();
    // Walks the class's whole field list, so a field that is registered but not in the expected
    // JSON makes the comparison fail.
    for (const auto& f : probe->classInfo().fields) dumped[f.name] = engine::fieldToJson(*probe, f);
    EXPECT_EQ(dumped, expected) << dumped.dump(1);
}

// Paths are resolved separately for each build, so a reference leads to an object of its own
// build. The two builds are alive at once here, which would show any mixing between them.
TEST_F(ValidLibrary, ObjectPathsResolveIntoTheSameBuildEachTime) {
    SceneObject* gun = child(*player, "Gun");
    EXPECT_EQ(probe->target.get(), child(*gun, "Muzzle"));
    EXPECT_EQ(probe->targets[2].get(), gun);
    // A null in a list keeps its place as an empty reference; dropping it would shift the entries
    // after it.
    EXPECT_FALSE(probe->targets[1]);
    // The form {"template": "Shot"} gives the library's own stored tree, even in a field that
    // otherwise takes object paths.
    EXPECT_EQ(probe->shot.get(), library->templ("Shot").get());
    EXPECT_EQ(probe->targets[3].get(), library->templ("Ring").get());

    auto again = library->buildScene(0, problems);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_NE(again[0].get(), player);
    auto& probe2 = *again[0]->find<Probe>();
    EXPECT_EQ(probe2.target.get(), child(*child(*again[0], "Gun"), "Muzzle"));
    // Targets[0] is "Wall", a root outside Player's tree, so this shows that paths reach other
    // roots of the same build too.
    EXPECT_EQ(probe2.targets[0].get(), again[1].get());
    // The first build's objects are untouched by the second.
    EXPECT_EQ(probe->target.get(), child(*gun, "Muzzle"));
}

// Shot names Ring, which is loaded after it, as well as itself. This works only if the template
// trees exist before their fields are resolved.
TEST_F(ValidLibrary, TemplatesArePrototypeTreesThatMayNameEachOtherAndThemselves) {
    SceneObject* shot = library->templ("Shot").get();
    SceneObject* ring = library->templ("Ring").get();
    ASSERT_NE(shot, nullptr);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(shot->isTemplate());
    EXPECT_EQ(shot->templateName(), "Shot");
    SceneObject* tip = child(*shot, "Tip");
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isTemplate());
    // The whole tree is marked as a template, but only its root carries the template's name.
    EXPECT_EQ(tip->templateName(), "");
    EXPECT_TRUE(tip->hasSprite());

    auto& shotProbe = *shot->find<Probe>();
    // Inside a template a path starts with the name of the template's root, so this one is written
    // "Shot/Tip" and not just "Tip".
    EXPECT_EQ(shotProbe.target.get(), tip);
    EXPECT_EQ(shotProbe.spawn.get(), shot);
    ASSERT_EQ(shotProbe.spawns.size(), 1u);
    EXPECT_EQ(shotProbe.spawns[0].get(), ring);
    auto& ringProbe = *ring->find<Probe>();
    EXPECT_EQ(ringProbe.spawn.get(), shot);
    EXPECT_EQ(ringProbe.count, 7);  // not given: the class's initial value
    EXPECT_EQ(ringProbe.label, "initial");
    EXPECT_EQ(ringProbe.offset, (Vec3{9, 9, 9}));

    // A scene's template fields point at the same stored trees, not at copies.
    EXPECT_EQ(probe->spawn.get(), shot);
    EXPECT_EQ(probe->spawns[0].get(), ring);
}

// Copies the fields one at a time, as spawning does, with a remap that swaps two known objects for
// a third. References the remap does not know must arrive unchanged.
TEST_F(ValidLibrary, CopyFieldRemapsObjectsOnlyAndSkipsPrivateFields) {
    SceneObject* muzzle = probe->target.get();
    auto other = std::make_shared<SceneObject>("Other");
    // Turns Muzzle and Wall into Other and returns any other reference as it came. Empty
    // references pass through here as well, since targets holds one.
    auto remap = [&](const Ref& r) { return r.get() == muzzle || r.get() == roots[1].get() ? Ref(other.get()) : r; };
    // Gives the source a value different from the initial 3, otherwise a copied secret could not
    // be told from an untouched one.
    probe->secret = 99;
    Probe copy;
    for (const auto& f : probe->classInfo().fields) engine::copyField(*probe, copy, f, remap);

    EXPECT_EQ(copy.target.get(), other.get());
    ASSERT_EQ(copy.targets.size(), 4u);
    EXPECT_EQ(copy.targets[0].get(), other.get());  // Wall, remapped
    // Gun is not in the remap, so the copy still points at the original Gun.
    EXPECT_EQ(copy.targets[2].get(), probe->targets[2].get());
    EXPECT_EQ(copy.spawn.get(), library->templ("Shot").get());
    EXPECT_EQ(copy.count, -42);
    EXPECT_EQ(copy.label, "héllo");
    EXPECT_EQ(copy.flags, probe->flags);
    EXPECT_EQ(copy.offsets.size(), 2u);
    EXPECT_EQ(copy.picture, probe->picture);
    EXPECT_EQ(copy.sounds, probe->sounds);
    EXPECT_EQ(copy.secret, 3);
}

// --- Files on disk and broken data ------------------------------------------------------

class SceneFolder : public ::testing::Test {
protected:
    // mkdtemp replaces the six X's in place, so it needs a writable string, and the folder's real
    // name is known only after the call.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "scene_data_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A small valid folder, with `overrides` (file name -> text) replacing or adding files.
    void write(const std::map<std::string, std::string>& overrides) {
        // Empties the folder first, so a file added by one case, such as templates/Ring.json,
        // cannot reach the next case in a loop.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "templates");
        std::map<std::string, std::string> files = {
            {"build.json", R"(["level", "menu"])"},
            {"level.json", R"({"objects": [{"name": "A", "children": [{"name": "B"}],
                "behaviours": [{"class": "Probe", "fields": {"Target": "A/B", "Spawn": "Shot"}}]}]})"},
            {"menu.json", R"({"objects": []})"},
            {"templates/Shot.json", R"({"name": "Shot", "children": [{"name": "Tip"}]})"},
            {"pictures.json", R"({"square": {"shapes": [{"type": "rect"}]}})"},
            {"clips.json", R"({"jump": {"length": 0.15}})"},
        };
        // An override with the name of a default file replaces its text; any other name adds a
        // file.
        for (const auto& [name, text] : overrides) files[name] = text;
        for (const auto& [name, text] : files) {
            // Needed for names with a folder in them, such as "clips/run.json", because opening a
            // file for writing does not create its folder.
            std::filesystem::create_directories((dir / name).parent_path());
            // The stream is a temporary that is closed at the end of this statement, so the file
            // is complete before load() reads it. Binary mode keeps the bytes as given.
            std::ofstream(dir / name, std::ios::binary) << text;
        }
    }

    // Clears the list first, so problems holds just what the latest load reported. A library is
    // returned for broken folders as well, which is what lets a test build scenes from one.
    std::unique_ptr<engine::SceneLibrary> load() {
        problems.clear();
        return engine::SceneLibrary::load(dir.string(), registry, problems);
    }

    std::filesystem::path dir;
    engine::Registry registry = testRegistry();
    std::vector<Problem> problems;
};

// "jump" is defined in both clips.json and clips/run.json with the same length, which is accepted.
// Two different definitions of one name are a problem, as a row in brokenCases() shows for
// pictures.
TEST_F(SceneFolder, ValidFolderLoadsWithoutProblems) {
    // Assets may also come from one file per part of the game; repeating a definition is fine.
    write({{"clips/run.json", R"({"jump": {"length": 0.15}, "beep": {"length": 0.5}})"},
           {"pictures/run.json", R"({"dot": {"shapes": [{"type": "circle", "radius": 0.1}]}})"}});
    auto lib = load();
    EXPECT_TRUE(problems.empty()) << describe(problems);
    EXPECT_EQ(lib->sceneCount(), 2);
    EXPECT_EQ(lib->assets().clips.at("beep").length, 0.5f);
    EXPECT_EQ(lib->assets().clips.at("jump").length, 0.15f);
    EXPECT_EQ(lib->assets().pictures.at("dot").shapes.at(0).radius, 0.1f);
    // The picture from pictures.json is still there, so the extra file adds to it and does not
    // replace it.
    EXPECT_EQ(lib->assets().pictures.count("square"), 1u);
    auto roots = lib->buildScene(0, problems);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->find<Probe>()->target.get(), child(*roots[0], "B"));
    EXPECT_EQ(roots[0]->find<Probe>()->spawn.get(), lib->templ("Shot").get());
}

// Bad parts are reported and left out one by one, and the rest is still built. The five problems
// are the unknown key "colour", a position of four numbers, the class "Nope", a string for Count
// and the list entry that is not an object.
TEST_F(SceneFolder, BrokenObjectStillBuildsEverythingElse) {
    write({{"level.json", R"({"objects": [
        {"name": "A", "colour": 1, "tag": "T", "position": [1, 2, 3, 4], "scale": [2, 2],
         "behaviours": [{"class": "Nope"}, {"class": "Probe", "fields": {"Count": "x", "Speed": 4}}]},
        "not an object",
        {"name": "C"}]})"}});
    auto lib = load();
    EXPECT_EQ(problems.size(), 5u) << describe(problems);
    // Loading has already checked the scene, and building it reports the same five problems again,
    // so the list has to be emptied in between.
    problems.clear();
    auto roots = lib->buildScene(0, problems);
    EXPECT_EQ(problems.size(), 5u) << describe(problems);
    // The entry that is not an object leaves no gap: C, third in the file, becomes the second
    // root.
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0]->tag(), "T");
    // A position that cannot be read leaves the default in place; its first three numbers are not
    // used.
    EXPECT_EQ(roots[0]->localPosition(), (Vec3{0, 0, 0}));
    EXPECT_EQ(roots[0]->localScale(), (Vec3{2, 2, 1}));
    ASSERT_EQ(roots[0]->behaviours().size(), 1u);
    // Count keeps its initial 7 because its value was bad, while Speed in the same behaviour is
    // still set to 4.
    EXPECT_EQ(roots[0]->find<Probe>()->count, 7);
    EXPECT_EQ(roots[0]->find<Probe>()->speed, 4);
    EXPECT_EQ(roots[1]->name(), "C");
}

// One broken file and the problem it must give. object is the path from the root, such as "A/B",
// or the position "[0]" when the name is missing or unusable; it is empty when the problem
// concerns the file as a whole. field is a path of its own, such as "behaviours[0].Counts[1]".
struct BrokenCase {
    const char* what;
    std::string file;  // replaced by `text`; the problem is expected in the same file
    std::string text;
    std::string object;
    std::string field;
    std::string message;  // a part of the problem's message
};

// These helpers wrap a fragment of JSON text without checking it, so a case can put broken values
// anywhere inside an otherwise valid scene.
std::string levelWith(const std::string& objects) { return R"({"objects": [)" + objects + "]}"; }
// A has a child B, so "A/B" would be a good path and "A/C" is a bad one. Probe is the first
// behaviour, which is why the fields in the table start with "behaviours[0].".
std::string probeWith(const std::string& fields) {
    return levelWith(R"({"name": "A", "children": [{"name": "B"}], "behaviours": [{"class": "Probe", "fields": )" +
                     fields + "}]}");
}
// The text goes inside the list, so it may hold several colliders separated by commas. The zero
// radius case uses this to get a problem at index 1.
std::string colliderOf(const std::string& c) { return levelWith(R"({"name": "A", "colliders": [)" + c + "]}"); }

std::vector<BrokenCase> brokenCases() {
    // Objects nested through "children" far beyond any stack's reach.
    std::string deep = R"({"objects": [)";
    // Each round opens an object and a list, so the text nests about 100000 levels deep. The
    // second loop must close the same number; otherwise the file would be refused for its syntax
    // and not for its depth.
    for (int i = 0; i < 50000; ++i) deep += R"({"name": "n", "children": [)";
    for (int i = 0; i < 50000; ++i) deep += "]}";
    deep += "]}";
    // Many rows sit just past a limit: 2147483648 and -2147483649 are one outside int32, 1e300
    // fits a double but not a float, and a polygon collider takes 3 to 8 points, so 2 and 9 are
    // tried. An open chain needs two points and a closed one three. In the size rows, 4u << 20 is
    // 4194304 spaces, exactly 4 MB, so the JSON after them takes the file over. A new row needs
    // the exact object and field, but just a telling part of the message.
    return {
        {"invalid JSON", "level.json", "{\"objects\": [\n  {\"name\": \"A\",}\n]}", "", "", "line 2"},
        {"scene not an object", "level.json", "[]", "", "", "expected object"},
        {"unknown top-level key", "level.json", R"({"objects": [], "lights": []})", "", "lights", "unknown key"},
        {"objects not a list", "level.json", R"({"objects": {}})", "", "objects", "expected list of objects"},
        {"template not an object", "templates/Shot.json", "[1]", "", "", "expected object, got list"},
        {"too deep", "level.json", deep, "", "", "nested deeper"},
        {"missing name", "level.json", levelWith(R"({"tag": "x"})"), "[0]", "name", "missing name"},
        {"name not a string", "level.json", levelWith(R"({"name": 5})"), "[0]", "name", "expected string, got integer"},
        {"unknown key in a child", "level.json",
         levelWith(R"({"name": "A", "children": [{"name": "B", "colour": 1}]})"), "A/B", "colour",
         "unknown key 'colour'"},
        {"wrong type", "level.json", levelWith(R"({"name": "A", "active": "yes"})"), "A", "active",
         "expected boolean, got string"},
        {"unknown key in a part", "level.json", levelWith(R"({"name": "A", "camera": {"zoom": 2}})"), "A",
         "camera.zoom", "unknown key"},
        {"a band order that is no whole number", "level.json",
         levelWith(R"({"name": "A", "camera": {"band_order": "walls"}})"), "A", "camera.band_order",
         "expected integer, got string"},
        {"int32 overflow", "level.json", probeWith(R"({"Count": 2147483648})"), "A", "behaviours[0].Count",
         "out of range for int32"},
        {"int32 underflow in a part", "level.json", levelWith(R"({"name": "A", "sprite": {"order": -2147483649}})"),
         "A", "sprite.order", "out of range for int32"},
        {"float for an int", "level.json", probeWith(R"({"Counts": [1, 2.5]})"), "A", "behaviours[0].Counts[1]",
         "expected integer, got number"},
        {"float overflow", "level.json", probeWith(R"({"Speed": 1e300})"), "A", "behaviours[0].Speed", "out of range"},
        {"list field given one value", "level.json", probeWith(R"({"Labels": "a"})"), "A", "behaviours[0].Labels",
         "expected list"},
        {"unknown class", "level.json", levelWith(R"({"name": "A", "behaviours": [{"class": "Nope"}]})"), "A",
         "behaviours[0].class", "unknown behaviour class 'Nope'"},
        {"missing class", "level.json", levelWith(R"({"name": "A", "behaviours": [{"fields": {}}]})"), "A",
         "behaviours[0].class", "missing"},
        {"unknown field", "level.json", probeWith(R"({"Nope": 1})"), "A", "behaviours[0].Nope", "no field 'Nope'"},
        {"private field", "level.json", probeWith(R"({"Secret": 1})"), "A", "behaviours[0].Secret", "private"},
        {"unresolvable path", "level.json", probeWith(R"({"Target": "A/C"})"), "A", "behaviours[0].Target",
         "no object at path 'A/C'"},
        {"path with an empty segment", "level.json", probeWith(R"({"Targets": ["A//B"]})"), "A",
         "behaviours[0].Targets[0]", "no object at path"},
        {"bad object value", "level.json", probeWith(R"({"Target": 3})"), "A", "behaviours[0].Target",
         "expected object path"},
        {"path in a template not from its root", "templates/Shot.json",
         R"({"name": "Shot", "children": [{"name": "Tip"}], "behaviours": [{"class": "Probe", "fields": {"Target": "Tip"}}]})",
         "Shot", "behaviours[0].Target", "no object at path 'Tip'"},
        {"problem in a template's child", "templates/Shot.json",
         R"({"name": "Shot", "children": [{"name": "Tip", "scale": "big"}]})", "Shot/Tip", "scale", "expected vector"},
        {"missing template", "level.json", probeWith(R"({"Spawns": ["Shot", "Nope"]})"), "A", "behaviours[0].Spawns[1]",
         "no template named 'Nope'"},
        {"missing template in an object field", "level.json", probeWith(R"({"Target": {"template": "Nope"}})"), "A",
         "behaviours[0].Target", "no template named 'Nope'"},
        {"missing picture", "level.json", levelWith(R"({"name": "A", "sprite": {"picture": "nope"}})"), "A",
         "sprite.picture", "no picture named 'nope'"},
        {"missing picture in a field", "level.json", probeWith(R"({"Pictures": [null, "nope"]})"), "A",
         "behaviours[0].Pictures[1]", "no picture named"},
        {"missing clip", "level.json", levelWith(R"({"name": "A", "audio": {"clip": "nope"}})"), "A", "audio.clip",
         "no clip named 'nope'"},
        {"bad colour arity", "level.json", levelWith(R"({"name": "A", "sprite": {"color": [1, 0]}})"), "A",
         "sprite.color", "colour"},
        {"bad colour component", "level.json", probeWith(R"({"Tint": [1, "red", 0]})"), "A", "behaviours[0].Tint[1]",
         "expected number"},
        {"bad position arity", "level.json", levelWith(R"({"name": "A", "position": [1]})"), "A", "position", "vector"},
        {"bad vector field arity", "level.json", probeWith(R"({"Offset": [1, 2, 3, 4]})"), "A", "behaviours[0].Offset",
         "vector"},
        {"bad rotation arity", "level.json", levelWith(R"({"name": "A", "rotation": [1, 2]})"), "A", "rotation",
         "rotation"},
        {"unknown anchor", "level.json", levelWith(R"({"name": "A", "text": {"anchor": "middle"}})"), "A",
         "text.anchor", "unknown value 'middle'"},
        {"unknown body type", "level.json", levelWith(R"({"name": "A", "body": {"type": "floating"}})"), "A",
         "body.type", "unknown value 'floating'"},
        {"unknown collider shape", "level.json", colliderOf(R"({"shape": "star"})"), "A", "colliders[0].shape",
         "unknown value 'star'"},
        {"box of zero size", "level.json", colliderOf(R"({"shape": "box", "size": [0, 1]})"), "A", "colliders[0].size",
         "bad collider"},
        {"circle of zero radius", "level.json", colliderOf(R"({"shape": "box"}, {"shape": "circle", "radius": 0})"),
         "A", "colliders[1].radius", "bad collider"},
        {"polygon of two points", "level.json", colliderOf(R"({"shape": "polygon", "points": [[0, 0], [1, 0]]})"), "A",
         "colliders[0].points", "3 to 8 points, got 2"},
        {"polygon of nine points", "level.json",
         colliderOf(
             R"({"shape": "polygon", "points": [[0,0],[1,0],[2,1],[2,2],[1,3],[0,3],[-1,2],[-1,1],[-0.5,0.2]]})"),
         "A", "colliders[0].points", "got 9"},
        {"chain of one point", "level.json", colliderOf(R"({"shape": "chain", "points": [[0, 0]]})"), "A",
         "colliders[0].points", "at least 2 points"},
        {"bad point", "level.json", colliderOf(R"({"shape": "chain", "points": [[0, 0], [1]]})"), "A",
         "colliders[0].points[1]", "pair"},
        {"build list not a list", "build.json", R"({"level": 0})", "", "", "expected list of scene names"},
        {"build list entry not a string", "build.json", R"(["level", 1])", "", "[1]", "expected string"},
        {"scene without a file", "build.json", R"(["level", "menu", "ghost"])", "", "[2]", "has no file ghost.json"},
        {"scene name leaving the folder", "build.json", R"(["level", "../level"])", "", "[1]", "not a usable"},
        {"duplicate scene name", "build.json", R"(["level", "menu", "level"])", "", "[2]", "listed twice"},
        {"unknown picture shape type", "pictures.json", R"({"square": {"shapes": [{"type": "star"}]}})", "square",
         "shapes[0].type", "unknown value 'star'"},
        {"polygon picture of odd numbers", "pictures.json",
         R"({"square": {"shapes": [{"type": "polygon", "points": [0, 0, 1, 0, 1]}]}})", "square", "shapes[0].points",
         "polygon"},
        {"round rect corners past round ends", "pictures.json",
         R"({"square": {"shapes": [{"type": "roundrect", "radius": 0.7}]}})", "square", "shapes[0].radius",
         "from 0 to 0.5"},
        {"unknown picture key", "pictures.json", R"({"square": {"shape": []}})", "square", "shape", "unknown key"},
        {"picture defined differently twice", "pictures/run.json", R"({"square": {"shapes": []}})", "square", "",
         "already defined differently in pictures.json"},
        {"scene without objects", "level.json", "{}", "", "objects", "missing key 'objects'"},
        {"empty name", "level.json", levelWith(R"({"name": ""})"), "[0]", "name", "name is empty"},
        {"children not a list", "level.json", levelWith(R"({"name": "A", "children": {"name": "B"}})"), "A", "children",
         "expected list of objects"},
        {"behaviours not a list", "level.json", levelWith(R"({"name": "A", "behaviours": {"class": "Probe"}})"), "A",
         "behaviours", "expected list of behaviours"},
        {"unknown key in a behaviour", "level.json",
         levelWith(R"({"name": "A", "behaviours": [{"class": "Probe", "field": {}}]})"), "A", "behaviours[0].field",
         "unknown key"},
        {"fields not an object", "level.json", probeWith("[1]"), "A", "behaviours[0].fields",
         "expected object of fields"},
        {"class not a string", "level.json", levelWith(R"({"name": "A", "behaviours": [{"class": 7}]})"), "A",
         "behaviours[0].class", "expected class name"},
        {"colliders not a list", "level.json", levelWith(R"({"name": "A", "colliders": {"shape": "box"}})"), "A",
         "colliders", "expected list of colliders"},
        {"closed chain of two points", "level.json",
         colliderOf(R"({"shape": "chain", "points": [[0, 0], [1, 0]], "loop": true})"), "A", "colliders[0].points",
         "a closed chain needs at least 3 points"},
        {"rotation of a wrong type", "level.json", levelWith(R"({"name": "A", "rotation": "left"})"), "A", "rotation",
         "expected angles"},
        {"picture given as a number", "level.json", levelWith(R"({"name": "A", "sprite": {"picture": 5}})"), "A",
         "sprite.picture", "expected picture name or null"},
        {"template field given as a number", "level.json", probeWith(R"({"Spawn": 5})"), "A", "behaviours[0].Spawn",
         "expected template name or null"},
        {"clip of zero length", "clips.json", R"({"jump": {"length": 0}})", "jump", "length", "above 0"},
        {"clip without length", "clips.json", R"({"jump": {"synth": {}}})", "jump", "length", "missing length"},
        {"debug entry in a template", "templates/Ring.json", R"({"name": "Ring", "debug": true})", "Ring", "debug",
         "belong to scene files"},
        // Valid JSON, but more than a scene or template file may hold: refused before it is read.
        {"scene file over 4 MB", "level.json", std::string(4u << 20, ' ') + levelWith(""), "", "", "larger than 4 MB"},
        {"template file over 4 MB", "templates/Ring.json", std::string(4u << 20, ' ') + R"({"name": "Ring"})", "", "",
         "larger than 4 MB"},
    };
}

// Writes a fresh folder for each row and loads it. The checks do not stop the loop, so one run
// shows every row that fails.
TEST_F(SceneFolder, BrokenInputsAreReportedWithFileObjectAndField) {
    for (const BrokenCase& c : brokenCases()) {
        // Adds the row's description to any failure reported inside this round of the loop.
        SCOPED_TRACE(c.what);
        write({{c.file, c.text}});
        // The library itself is not needed here; the load is made for the problems it leaves in
        // the fixture.
        load();
        // One matching problem is enough, and others may stand beside it, since one fault can lead
        // to more. File, object and field must match exactly, while the message need only contain
        // the expected text.
        const bool found = std::any_of(problems.begin(), problems.end(), [&](const Problem& p) {
            return p.file == c.file && p.object == c.object && p.field == c.field &&
                   p.message.find(c.message) != std::string::npos;
        });
        EXPECT_TRUE(found) << "expected " << c.file << ": " << c.object << ": " << c.field << ": ..." << c.message
                           << "...\ngot:" << describe(problems);
    }
}

// An object marked "debug" is read and checked, but placed in its scene only when asked for.
TEST_F(SceneFolder, DebugEntriesArePlacedOnlyWhenAskedFor) {
    // The debug entry points into its own tree with "cheat/x". The load below must find no
    // problem, so the path has to be resolved although the entry will not be placed.
    write({{"menu.json", R"({"objects": [{"name": "play"}, {"name": "cheat", "debug": true, "children": [{"name": "x"}],
        "behaviours": [{"class": "Probe", "fields": {"Target": "cheat/x"}}]}]})"}});
    auto lib = load();
    ASSERT_EQ(describe(problems), "");
    // Builds scene 1, the menu, afresh on each call and returns the names of its roots. It also
    // requires a build without problems, so leaving the debug entry out must not itself be
    // reported.
    auto names = [&] {
        std::vector<std::string> out;
        std::vector<Problem> buildProblems;
        for (const auto& root : lib->buildScene(1, buildProblems)) out.push_back(root->name());
        EXPECT_EQ(describe(buildProblems), "");
        return out;
    };
    EXPECT_EQ(names(), std::vector<std::string>{"play"});
    // The switch works on a library that is already loaded and takes effect at the next build.
    lib->placeDebugEntries(true);
    EXPECT_EQ(names(), (std::vector<std::string>{"play", "cheat"}));
}

// A template that spawns itself from its creation or frame calls, directly or through others,
// is a problem of each template on the loop; one that only keeps itself for a message is not.
TEST_F(SceneFolder, TemplatesThatSpawnThemselvesAreReported) {
    // Puts the Breeder on a child called "nest", not on the root, so the check has to look through
    // the whole template tree. This is why the problems name the object as "Egg/nest".
    auto breeder = [](const std::string& name, const std::string& fields) {
        return R"({"name": ")" + name +
               R"(", "children": [{"name": "nest", "behaviours": [{"class": "Breeder", "fields": )" + fields + "}]}]}";
    };
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::vector<std::string> reported;  // "file: object: field: ...(loop)"
    };
    // In the second case Hen spawns Chick and Chick spawns Hen, so the loop is reported twice,
    // each time starting from the template concerned. Shot, from the default files, spawns
    // nothing, so naming it beside the others adds no problem. In the last case Egg names itself
    // only in Keep, and nothing is reported.
    const Case cases[] = {
        {"itself",
         {{"templates/Egg.json", breeder("Egg", R"({"Young": ["Shot", "Egg"]})")}},
         {"templates/Egg.json: Egg/nest: behaviours[0].Young: spawns itself without end from its creation or frame "
          "calls (Egg -> Egg)"}},
        {"through another",
         {{"templates/Hen.json", breeder("Hen", R"({"Young": ["Chick"]})")},
          {"templates/Chick.json", breeder("Chick", R"({"Young": ["Shot", "Hen"]})")}},
         {"templates/Chick.json: Chick/nest: behaviours[0].Young: spawns itself without end from its creation or "
          "frame calls (Chick -> Hen -> Chick)",
          "templates/Hen.json: Hen/nest: behaviours[0].Young: spawns itself without end from its creation or frame "
          "calls (Hen -> Chick -> Hen)"}},
        {"only when asked", {{"templates/Egg.json", breeder("Egg", R"({"Keep": "Egg", "Young": ["Shot"]})")}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.files);
        load();
        std::vector<std::string> got;
        for (const Problem& p : problems) got.push_back(p.text());
        // Compares the whole list, so an extra problem or another order fails too. Chick is
        // expected before Hen, in the order of the file names.
        EXPECT_EQ(got, c.reported);
    }
}

// Every cut of a valid scene file is loaded (and mostly refused) without an exception.
TEST_F(SceneFolder, TruncatedFilesNeverThrow) {
    // Each cut gives two broken files at once: the start of the text becomes the scene and the
    // rest becomes a template. At cut 0 the scene file is empty and the template file holds the
    // whole scene, which is valid JSON of the wrong form.
    const std::string text = kLevel;
    // Steps of 7 bytes keep the number of loads down while the cuts still fall inside strings,
    // numbers and brackets. A cut counts bytes, not characters.
    for (std::size_t cut = 0; cut < text.size(); cut += 7) {
        write({{"level.json", text.substr(0, cut)}, {"templates/Ring.json", text.substr(cut)}});
        // The problems are not looked at: refusing a file is fine here, and the test fails only if
        // an exception leaves load().
        EXPECT_NO_THROW(load()) << "cut at " << cut;
    }
}

}  // namespace
