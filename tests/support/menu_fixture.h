/*
 * Builds a JSON menu scene and runs an engine over it, so that tests can drive the menu's
 * behaviours and read back labels, positions and stored integers. The node helpers each return one
 * object's JSON, which `menuObjects` gathers into a scene; `buildMenu` then hands scenes,
 * templates, pictures and clips to the base fixture and loads the first scene. `buildMenu` has to
 * run before anything that looks up an object, since the engine doesn't exist until then. Between
 * two cases in one test, `fresh` drops that world, after which `buildMenu` is needed again.
 */
#pragma once
// A small menu world for the menu's behaviours: the controller on the main camera, the
// labels and panels it finds by name, a few hero buttons, the track entries and the music
// player, over in-memory scene data. Tests deliver presses straight to `DoAction`, or touch
// objects through the pointer, and step frames with a delta of their choice.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decorations/Fades.h"
#include "decorations/Register.h"
#include "foundation/Names.h"
#include "menu/MenuMain.h"
#include "menu/Music.h"
#include "menu/Register.h"
#include "tests/support/EngineFixture.h"

namespace menu_testing {

using nlohmann::json;

// Counts the requests that reach the ad object.
class AdsProbe : public engine::Behaviour {
public:
    int shows = 0;
    int videos = 0;
    static void describe(engine::ClassBuilder<AdsProbe>& c) {
        c.handler(messages::Show, &AdsProbe::Show).handler(messages::ShowRew, &AdsProbe::ShowRew);
    }
    void Show() { ++shows; }
    void ShowRew() { ++videos; }
};

// Passed to `build`, which calls it before parsing the scenes, so the class names in their JSON
// are already registered by then.
inline void registerAll(engine::Registry& r) {
    menu::registerBehaviours(r);
    decorations::registerBehaviours(r);
    r.add<AdsProbe>("AdsProbe");
}

// Keys of `extra` are written over the object one by one, so a "name" in it would replace the
// argument.
inline json node(const std::string& name, json extra = json::object()) {
    json o = {{"name", name}};
    for (auto& [k, v] : extra.items()) o[k] = v;
    return o;
}
inline json labelNode(const std::string& name) { return node(name, {{"text", {{"text", ""}}}}); }
inline json spriteNode(const std::string& name, json extra = json::object()) {
    extra["sprite"] = {{"picture", "sq"}};
    return node(name, extra);
}
// The sprite and the 1 by 1 box collider are assigned after `extra` comes in, so they replace any
// it holds; its other keys, such as position or children, pass through.
inline json buttonNode(const std::string& name, json extra = json::object()) {
    extra["sprite"] = {{"picture", "sq"}, {"order", 10}};
    extra["colliders"] = json::array({{{"shape", "box"}, {"size", {1, 1}}}});
    return node(name, extra);
}

// Gives thirteen names: the bare "Track", then "Track 1" to "Track 12".
inline std::vector<std::string> trackEntryNames() {
    std::vector<std::string> names = {"Track"};
    for (int n = 1; n <= 12; ++n) names.push_back("Track " + std::to_string(n));
    return names;
}

// A hero button; `price` empty for one that starts owned.
inline json heroButton(int n, const std::string& price, json extra = json::object()) {
    // With an empty price this stays an empty array, so an owned hero has neither the price sprite
    // nor the price text.
    json children = json::array();
    if (!price.empty()) {
        children.push_back(spriteNode("price_hero"));
        children.push_back(node("text_price", {{"position", {-0.25, -0.75}}, {"text", {{"text", price}}}}));
    }
    extra["tag"] = price.empty() ? tags::HeroSelect : tags::HeroBuy;
    // Without a position from the caller, buttons stand two units apart by number: hero 3 is at
    // (6, 3).
    if (!extra.contains("position")) extra["position"] = {2.0 * n, 3};
    extra["behaviours"] = json::array({{{"class", "OnButtonHeroSelect"}}});
    extra["children"] = children;
    return buttonNode(std::to_string(n), extra);
}

struct MenuWorld : testing_support::EngineFixture {
    // The objects of the menu scene after the camera; `extra` is appended.
    static json menuObjects(json extra = json::array()) {
        json objects = json::array();
        objects.push_back(
            node("Main Camera", {{"camera", {{"size", 8}, {"main", true}}},
                                 {"behaviours", json::array({{{"class", "MenuMain"},
                                                              {"fields",
                                                               {{"buyparticle", {{"template", "Burst"}}},
                                                                {"GoldEffect", {{"template", "Coins"}}},
                                                                {"CoinsMissingNote", {{"template", "Coins"}}},
                                                                {"CoinsMissingEng", "{} more"},
                                                                {"CoinsMissingRus", "ещё {}"}}}}})}}));
        objects.push_back(node("ADS", {{"behaviours", json::array({{{"class", "AdsProbe"}}})}}));
        json clips = json::array();
        // These names have to match the keys of the clips that `buildMenu` defines.
        for (int n = 1; n <= 11; ++n) clips.push_back("Track " + std::to_string(n));
        objects.push_back(node(
            "_MUSIC", {{"audio", json::object()},
                       {"behaviours", json::array({{{"class", "music_plays"}, {"fields", {{"otherClip", clips}}}}})}}));
        objects.push_back(spriteNode("bg_sdw", {{"sprite", {{"picture", "sq"}, {"color", {0, 0, 0, 0}}}}}));
        for (const char* l : {"t_gold", "t_gold2", "t_class_name", "t_hard_lvl", "t_timer_lvl", "t_play_lvl",
                              "t_play_lvl_easy", "t_play_lvl_medium", "t_play_lvl_hard", "t_nextlevel"})
            objects.push_back(labelNode(l));
        objects.push_back(node("game_modes"));
        objects.push_back(node("menus"));
        objects.push_back(node("RateUs", {{"position", {0, 900}}}));
        objects.push_back(
            node("gift_spot", {{"position", {-2, -3}}, {"children", json::array({buttonNode("daily_bonus")})}}));
        objects.push_back(buttonNode("get_coin", {{"position", {2, -3}}}));
        objects.push_back(buttonNode("_BlockHero", {{"position", {0, -1}}}));
        // The track buttons all share one position, as do the buttons of the next loop, so a point
        // can't tell them apart; `press` picks one by name.
        for (const auto& t : trackEntryNames()) objects.push_back(buttonNode(t, {{"position", {0, 20}}}));
        for (const char* b :
             {"lvlGold", "rateyes", "rateno", "easy", "medium", "hard", "exit", "timer", "hardmode", "shop", "back",
              "achive", "music", "leaderboard", "play", "back_menu", "info", "policy_t"})
            objects.push_back(buttonNode(b, {{"position", {0, 50}}}));
        for (auto& e : extra) objects.push_back(e);
        return objects;
    }

    // The menu's objects live in "startup", the first scene. "menu", "1" and "timelaps" hold just
    // a camera: they give a scene change somewhere to land, and the menu's objects aren't defined
    // there.
    void buildMenu(json extra = json::array()) {
        const json camera = node("Main Camera", {{"camera", {{"size", 8}, {"main", true}}}});
        json clips = json::object();
        // Each clip gets its own length, from 3 for "Track 1" to 13 for "Track 11", so a length
        // identifies its track.
        for (int n = 1; n <= 11; ++n) clips["Track " + std::to_string(n)] = {{"length", 2.0 + n}};
        const json pictures = {{"sq", {{"shapes", json::array({{{"type", "rect"}}})}}}};
        build(
            registerAll,
            {{"startup", {{"objects", menuObjects(std::move(extra))}}},
             {"menu", {{"objects", json::array({camera})}}},
             {"1", {{"objects", json::array({camera})}}},
             {"timelaps", {{"objects", json::array({camera})}}}},
            {{"Burst", spriteNode("Burst", {{"rotation", 30}})}, {"Coins", node("Coins", {{"text", {{"text", ""}}}})}},
            pictures, clips);
        engine->loadScene(0);
    }

    // Throws the world away for the next case of a table.
    void fresh() {
        // The engine goes first because it was built over the platform, store, registry and
        // library replaced below. The registry is emptied too, as the next `buildMenu` registers
        // every class again. Platform settings and stored values are lost, so a case sets its own
        // after this call.
        engine.reset();
        library.reset();
        registry = engine::Registry{};
        store = engine::makeMemoryStore();
        platform = testing_support::TestPlatform{};
    }

    menu::MenuMain& controller() { return obj("Main Camera").get<menu::MenuMain>(); }
    // Delivers a finished press of `name`, as the press feedback does.
    void press(const std::string& name) {
        // Goes straight to the camera with the button as argument, bypassing pointer and collider;
        // `obj` throws if either object is missing.
        engine->broadcast(obj("Main Camera"), messages::DoAction, engine::Ref(obj(name)));
    }
    std::string text(const std::string& name) { return obj(name).text().text; }
    engine::Vec3 pos(const std::string& name) { return obj(name).position(); }
    int key(const char* k) { return store->getInt(k); }
    int key(const std::string& k) { return store->getInt(k); }
};

}  // namespace menu_testing
