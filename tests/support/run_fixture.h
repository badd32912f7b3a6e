#pragma once
// Small run scenes in memory for the tests of the run's behaviours: a camera with the two
// buttons and the coin counter, a hero, an "ADS" that counts the "Show" requests, and
// whatever a test adds.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Format.h"
#include "run/Register.h"
#include "tests/support/EngineFixture.h"

namespace run_testing {

using nlohmann::json;

// Stands in for the ad channel: counts the interstitial requests.
class ShowCounter : public engine::Behaviour {
public:
    int shows = 0;
    static void describe(engine::ClassBuilder<ShowCounter>& c) {
        c.hidden("shows", &ShowCounter::shows).handler("Show", &ShowCounter::Show);
    }
    void Show() { ++shows; }
};

// Records the levels that come with "UpdateColor" and counts the "Generate" requests.
class ColorRecorder : public engine::Behaviour {
public:
    // Kept in order of arrival with repeats, so two updates to level 5 give {5, 5}; a test can
    // check both the order and the number of updates.
    std::vector<int> levels;
    int generates = 0;
    static void describe(engine::ClassBuilder<ColorRecorder>& c) {
        c.handler("UpdateColor", &ColorRecorder::UpdateColor).handler("Generate", &ColorRecorder::Generate);
    }
    void UpdateColor(int lvl) { levels.push_back(lvl); }
    void Generate() { ++generates; }
};

// The names are those that `beh` writes as "class". No helper here places a `ColorRecorder`; a
// test that needs one adds it to its own objects.
inline void registerRun(engine::Registry& r) {
    run::registerBehaviours(r);
    r.add<ShowCounter>("ShowCounter");
    r.add<ColorRecorder>("ColorRecorder");
}

inline json node(const std::string& name, json extra = json::object()) {
    json o = {{"name", name}};
    for (auto& [k, v] : extra.items()) o[k] = v;
    return o;
}
// "fields" is written even when there are none, as an empty object.
inline json beh(const std::string& cls, json fields = json::object()) { return {{"class", cls}, {"fields", fields}}; }
// Returns the whole "colliders" list with its one box, not a bare collider, so it can be put under
// that key as it is.
inline json sensorBox(double w = 1, double h = 1) {
    return json::array({{{"shape", "box"}, {"size", {w, h}}, {"sensor", true}}});
}

// Every picture is the same 1 by 1 rectangle, since only the names matter to the tests. A node
// that uses a new picture name needs it added to this list.
inline json pictures() {
    json p = json::object();
    for (const char* n : {"hero_a", "hero_b", "running", "paused", "coin", "thing"})
        p[n] = {{"shapes", json::array({{{"type", "rect"}, {"w", 1}, {"h", 1}}})}};
    return p;
}
inline json clips() { return {{"jump", {{"length", 0.15}}}}; }

// What the run shows over itself, with its texts as the shipped scenes give them.
inline json overlays() {
    auto label = [](const char* name) { return node(name, {{"text", {{"text", ""}}}}); };
    return node(
        "overlays",
        {{"position", {0, 0, 10}},
         {"behaviours",
          {beh("RunOverlays", {{"PausedEng", "Paused \u2014 tap \u25b6 to go on"},
                               {"PausedRus", "\u041f\u0430\u0443\u0437\u0430"},
                               {"NewBestEng", "New best!"},
                               {"NewBestRus", "\u041d\u043e\u0432\u044b\u0439 \u0440\u0435\u043a\u043e\u0440\u0434!"},
                               {"SecondsEng", "{} s"},
                               {"SecondsRus", "{} \u0441"},
                               {"BestEng", "Best {} s"},
                               {"BestRus", "\u0420\u0435\u043a\u043e\u0440\u0434 {} \u0441"},
                               {"LevelEng", "Level {}"},
                               {"LevelRus", "\u0423\u0440\u043e\u0432\u0435\u043d\u044c {}"},
                               {"BestLevelEng", "Best: level {}"},
                               {"BestLevelRus", "\u0420\u0435\u043a\u043e\u0440\u0434: {}"}})}},
         {"children",
          {node("death_ring", {{"active", false}, {"sprite", {{"picture", "thing"}}}}),
           node("death_overlay",
                {{"active", false},
                 {"children",
                  {label("death_main"), label("death_coins"), label("death_best"), label("death_new_best")}}}),
           node("pause_overlay", {{"active", false}, {"children", {label("pause_text")}}})}}});
}

// The camera of a run: two units above the hero, with the buttons, the coin counter and the
// overlays. The behaviours come as a list of their own: a braced list of one json element
// given as a json is that element to one compiler and an array of it to another.
inline json camera(const std::vector<json>& behaviours = {}) {
    return node(
        "Main Camera",
        {{"position", {0, 2, -10}},
         {"camera", {{"size", 9}, {"main", true}}},
         {"behaviours", behaviours},
         {"children",
          {node("b_pause", {{"position", {4, 8, 10}},
                            {"sprite", {{"picture", "running"}, {"order", 200}}},
                            {"colliders", sensorBox()},
                            {"behaviours", {beh("Texture_bank", {{"sprites", {"running", "paused"}}})}}}),
           node("b_stop", {{"position", {2.5, 8, 10}}, {"sprite", {{"picture", "thing"}}}, {"colliders", sensorBox()}}),
           node("TextGold", {{"position", {-3, 8, 10}}, {"text", {{"text", ""}}}}),
           node("GoldIco", {{"position", {-4, 8, 10}}, {"sprite", {{"picture", "coin"}}}}),
           node("bg", {{"position", {0, 0, 20}}, {"sprite", {{"picture", "thing"}}}}), overlays()}}});
}

// The hero against the right wall, pulled toward +x.
inline json hero(json control = json::object(), double x = 1.4) {
    // Defaults first, then the caller's values over them: `hero({{"speed", 3}})` changes the speed
    // and keeps the sprites and effects.
    json fields = {{"speed", 0}, {"Sprites", {"hero_a", "hero_b"}}, {"DeathParticle", "Puff"}, {"GoldEff", "Puff"}};
    for (auto& [k, v] : control.items()) fields[k] = v;
    // Scaled by 0.45, the circle's radius of 0.667 comes to about 0.30, so at x = 1.4 the hero
    // reaches to about 1.70.
    return node("hero", {{"position", {x, 0}},
                         {"scale", {0.45, 0.45}},
                         {"sprite", {{"picture", "hero_a"}}},
                         {"audio", {{"clip", "jump"}}},
                         {"body", {{"type", "dynamic"}, {"fixed_rotation", true}}},
                         {"colliders", json::array({{{"shape", "circle"}, {"radius", 0.667}}})},
                         {"behaviours", {beh("Control", fields)}},
                         {"children", {node("Trail_hero", {{"trail", {{"time", 0.3}}}})}}});
}
inline json ads() { return node("ADS", {{"behaviours", {beh("ShowCounter")}}}); }
// The hero names this template for both its effects, which is why `load` adds it to every world.
inline json puffTemplate() {
    return node("Puff", {{"behaviours", {beh("MovementDown", {{"speed", 1}, {"destr_time", 0.5}})}}});
}

struct RunFixture : testing_support::EngineFixture {
    // `templates` is a copy, so appending "Puff" leaves the caller's list alone. A test should not
    // pass a "Puff" of its own, or the name would be listed twice. The fixed default seed keeps
    // runs repeatable.
    void load(json objects, std::vector<std::pair<std::string, json>> templates = {}, std::uint32_t seed = 1) {
        templates.emplace_back("Puff", puffTemplate());
        build(registerRun,
              {{"run", {{"objects", objects}}},
               {"menu", {{"objects", json::array({node("menu-camera", {{"camera", {{"main", true}}}})})}}}},
              templates, pictures(), clips(), seed);
        // Has to stand between the two calls: `build` makes the engine, and the scene should start
        // with this sideways pull already in place.
        engine->setGravity({9.81f, 0});
        engine->loadScene(0);
    }
    // Only queues the press; the test must step a frame for it to act. The screen point is worked
    // out now, from where the camera stands at this moment.
    void tapAt(engine::Vec3 world) { engine->queuePress(engine->worldToScreen(world)); }
    void tapOn(const std::string& name) { tapAt(obj(name).position()); }
    // Needs `ads()` among the loaded objects.
    int shows() { return obj("ADS").get<ShowCounter>().shows; }
    int storeInt(const char* key) { return store->getInt(key); }
    // A private field of a behaviour, as the scene dump shows it.
    template <class T>
    json field(const std::string& objectName, const char* fieldName) {
        // `T` must be a behaviour on that object. The field is found through the class
        // description, so it must be declared in `describe`; a wrong name throws at the end
        // instead of passing for an empty value.
        T& b = obj(objectName).get<T>();
        for (const auto& f : b.classInfo().fields) {
            if (f.name == fieldName) return engine::fieldToJson(b, f);
        }
        throw std::runtime_error(std::string("no field ") + fieldName);
    }
    int countNamed(const std::string& name) {
        int n = 0;
        // The comparison adds 1 or 0. Objects already marked for destruction are still visited, so
        // they are left out here.
        engine->forEachObject([&](engine::SceneObject& o) { n += o.name() == name && !o.destroyPending(); });
        return n;
    }
};

}  // namespace run_testing
