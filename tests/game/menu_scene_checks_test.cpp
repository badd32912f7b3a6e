// The menu's own checks of the scene data: a sound small menu passes, and each kind of
// mistake the behaviours would trip over at run time is reported.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "menu/MenuSceneChecks.h"
#include "tests/support/menu_fixture.h"

using menu_testing::buttonNode;
using menu_testing::heroButton;
using menu_testing::labelNode;
using menu_testing::node;
using nlohmann::json;

namespace {

// Builds a small menu as JSON, spoils one thing in it at a time and looks for the matching
// complaint. soundMenu supplies the flawless menu, named finds the object that a case edits, and
// problemsOf loads the result as a scene library and returns the texts that menu::checkScenes
// reports. The sound menu has to pass with no problem at all, which ties each complaint to the
// edit made in its case.
json achievementRow(const std::string& name) {
    return node(name, {{"behaviours", json::array({{{"class", "OnAchiveForm"}}})},
                       {"children", json::array({labelNode("t_progress"), labelNode("t_lvlachive")})}});
}

// Names and Scores share one array, so they are equally long. A row needs at least as many entries
// as its number: "02" with 2 entries passes, "03" with 2 is reported.
json leaderboardRow(const std::string& name, int entries) {
    json names = json::array();
    for (int i = 0; i < entries; ++i) names.push_back("P" + std::to_string(i));
    return node(name, {{"behaviours",
                        json::array({{{"class", "Fake Score"}, {"fields", {{"Names", names}, {"Scores", names}}}}})},
                       {"children", json::array({labelNode("number"), labelNode("name"), labelNode("time")})}});
}

json soundMenu() {
    json extra = json::array(
        {heroButton(1, ""), heroButton(2, "100"), leaderboardRow("01", 2), leaderboardRow("02", 2),
         node("YOR_RANK_PLACE", {{"behaviours", json::array({{{"class", "Fake Score"}}})},
                                 {"children", json::array({labelNode("your_place"), labelNode("your_time")})}})});
    for (const char* r : {"1t", "2t", "3t", "4t", "5t"}) extra.push_back(achievementRow(r));
    return menu_testing::MenuWorld::menuObjects(extra);
}

// Searches depth first, testing an object before its children, and returns the first match. The
// pointer leads into the given tree, so edits through it change the menu itself; adding to or
// erasing from the array that holds the object can invalidate it. The cases dereference the result
// unchecked, so the name they ask for must exist.
json* named(json& objects, const std::string& name) {
    for (auto& o : objects) {
        if (o["name"] == name) return &o;
        if (o.contains("children")) {
            if (json* c = named(o["children"], name)) return c;
        }
    }
    return nullptr;
}

std::vector<std::string> problemsOf(const json& menuObjects, const json& coinsTemplate) {
    engine::Registry registry;
    menu_testing::registerAll(registry);
    // The start-up scene gets a camera of its own; the cases that spoil "Main Camera" edit the one
    // in the menu's objects.
    const json camera = node("Main Camera", {{"camera", {{"size", 8}, {"main", true}}}});
    json clips = json::object();
    // Every track from 1 to 11 exists as a clip, so a playlist entry changed to "Track 2" still
    // names a real clip and is wrong only by its position.
    for (int n = 1; n <= 11; ++n) clips["Track " + std::to_string(n)] = {{"length", 30}};
    json startup = json::array({camera});
    json menu = menuObjects;
    // The ad object and the music player live in the start-up scene.
    for (auto it = menu.begin(); it != menu.end();) {
        if ((*it)["name"] == "ADS" || (*it)["name"] == "_MUSIC") {
            startup.push_back(*it);
            // erase returns the element after the removed one, so this branch must not advance the
            // iterator as well. The object has been copied to the start-up scene before it goes.
            it = menu.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<engine::Problem> problems;
    auto lib = engine::SceneLibrary::fromJson(
        {"startup", "menu"}, {{"startup", {{"objects", startup}}}, {"menu", {{"objects", menu}}}},
        {{"Burst", node("Burst")}, {"Coins", coinsTemplate}}, {{"sq", {{"shapes", json::array({{{"type", "rect"}}})}}}},
        clips, registry, problems);
    // A spoiled menu must still load without problems, so that its mistake is left for checkScenes
    // to find. The message after << is built only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(problems.empty()) << problems.front().text();
    problems.clear();
    menu::checkScenes(*lib, problems);
    std::vector<std::string> out;
    for (const auto& p : problems) out.push_back(p.text());
    return out;
}

// The coins template with the text label it needs; the last check below passes one without it.
const json kCoins = node("Coins", {{"text", {{"text", ""}}}});

TEST(MenuSceneChecks, ASoundMenuPasses) { EXPECT_THAT(problemsOf(soundMenu(), kCoins), testing::IsEmpty()); }

TEST(MenuSceneChecks, EachMistakeIsReported) {
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
        // A part of the expected message, enough to tell this complaint from others.
        const char* says;
    };
    const std::vector<Case> cases = {
        {"no gift coin template",
         [](json& m) { (*named(m, "Main Camera"))["behaviours"][0]["fields"].erase("GoldEffect"); },
         "MenuMain.GoldEffect: must name"},
        {"no note of the coins missing",
         [](json& m) { (*named(m, "Main Camera"))["behaviours"][0]["fields"].erase("CoinsMissingNote"); },
         "MenuMain.CoinsMissingNote: must name"},
        {"no purchase effect",
         [](json& m) { (*named(m, "Main Camera"))["behaviours"][0]["fields"].erase("buyparticle"); },
         "MenuMain.buyparticle: must name"},
        {"hero button before the controller", [](json& m) { m.insert(m.begin(), heroButton(3, "300")); },
         "comes before the main camera"},
        {"a deactivated panel",
         [](json& m) {
             (*named(m, "menus"))["children"] =
                 json::array({node("shop", {{"active", false}, {"children", json::array({achievementRow("6t")})}})});
         },
         "inactive object never starts"},
        {"a looked-up label missing", [](json& m) { (*named(m, "t_nextlevel"))["name"] = "t_next"; },
         "no active object named 't_nextlevel'"},
        {"a name twice", [](json& m) { m.push_back(labelNode("t_gold")); }, "a second active object named 't_gold'"},
        {"a row named like a hero", [](json& m) { (*named(m, "02"))["name"] = "2"; }, "a row named like a hero button"},
        {"a row beyond its names", [](json& m) { m.push_back(leaderboardRow("03", 2)); },
         "Names and Scores need an entry for row 3"},
        {"an unreadable price", [](json& m) { (*named(m, "2"))["children"][1]["text"]["text"] = "1 000"; },
         "the price must be a whole number"},
        {"localised text on a written label",
         [](json& m) {
             (*named(m, "t_class_name"))["behaviours"] =
                 json::array({{{"class", "Translate"}, {"fields", {{"Rus", "а"}, {"Eng", "a"}}}}});
         },
         "Translate on a label that the menu's code writes"},
        {"a playlist out of order",
         [](json& m) { (*named(m, "_MUSIC"))["behaviours"][0]["fields"]["otherClip"][0] = "Track 2"; },
         "must be the clip 'Track 1'"},
        {"a track entry without its collider", [](json& m) { named(m, "Track 7")->erase("colliders"); },
         "a track entry needs a sprite"},
        {"hero 1 not selectable", [](json& m) { (*named(m, "1"))["tag"] = "HeroBuy"; }, "hero button '1' must start"},
        {"the main camera named like an action", [](json& m) { (*named(m, "Main Camera"))["name"] = "shop"; },
         "named like the menu's action 'shop'"},
        {"the main camera tagged like an action", [](json& m) { (*named(m, "Main Camera"))["tag"] = "HeroSelect"; },
         "bears the menu's action tag 'HeroSelect'"},
    };
    for (const Case& c : cases) {
        // Each case spoils a newly built menu, because the edits are made in place and would
        // otherwise pile up.
        json menu = soundMenu();
        c.spoil(menu);
        // Contains allows further problems beside the expected one, since a single edit may break
        // more than one rule.
        EXPECT_THAT(problemsOf(menu, kCoins), testing::Contains(testing::HasSubstr(c.says))) << c.what;
    }
    // The template is handed to problemsOf apart from the menu's objects, where no spoil function
    // can reach it, so its mistake is tried here with an otherwise sound menu.
    EXPECT_THAT(problemsOf(soundMenu(), node("Coins")),
                testing::Contains(testing::HasSubstr("the template needs a text label")));
}

}  // namespace
