// The menu as the player meets it: the real start-up and menu scenes through the game binary,
// driven by the runner's presses, dates, languages and configuration.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/runner/NativeHost.h"
#include "foundation/Config.h"
#include "tests/support/RunGame.h"

using nlohmann::json;
using testing_support::GameRun;
using testing_support::objectNamed;
using testing_support::runGame;

namespace {

// A run on a fresh in-memory store with the debug log out of the way.
GameRun menuRun(std::vector<std::string> args, const std::string& storePath = ":memory:") {
    // The store and log flags come first and the caller's follow. The in-memory store dies with
    // the run, so a test whose progress must survive from run to run passes a file path instead.
    std::vector<std::string> all = {"--store", storePath, "--log", "/dev/null"};
    all.insert(all.end(), args.begin(), args.end());
    return runGame(all);
}

std::vector<std::string> presses(const std::vector<std::pair<std::string, int>>& at) {
    std::vector<std::string> out;
    for (const auto& [name, frame] : at) {
        // The flag and its value are separate arguments, so names with a blank such as "Track 5"
        // need no quoting: {"play", 2} gives "--press" and "play@2".
        out.push_back("--press");
        out.push_back(name + "@" + std::to_string(frame));
    }
    return out;
}

// The left side is taken by copy, so a shared base list can be extended differently for several
// runs. A bare brace list can't be an operand in C++, which is why callers spell out the vector
// type.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The object must have a "behaviours" entry, as the dumped ones do: reading a missing key of a
// const json is undefined, so don't pass the null that stands for an object not found.
bool carries(const json& o, const std::string& cls) {
    for (const auto& b : o["behaviours"]) {
        if (b["class"] == cls) return true;
    }
    return false;
}

// The objects that carry a press feedback at the moment of the dump, once per feedback.
std::multiset<std::string> pressedObjects(const json& scene) {
    // A multiset, because one object can take several presses: two on _BlockHero must count as
    // two.
    std::multiset<std::string> out;
    for (const auto& o : scene) {
        for (const auto& b : o["behaviours"]) {
            if (b["class"] == "ButtonClick") out.insert(o["name"].get<std::string>());
        }
    }
    return out;
}

// Gives the value from the first behaviour of that class, or null if the object has none. When the
// behaviour is there, the named field must be too.
json field(const json& o, const std::string& cls, const std::string& name) {
    for (const auto& b : o["behaviours"]) {
        if (b["class"] == cls) return b["fields"][name];
    }
    return nullptr;
}

// Owns a uniquely named file for the length of a test. With no contents the file stays empty and
// can serve as a new store; runs share it by path, so the object must outlive them.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string& contents = "") {
        char name[] = "/tmp/flipwall-menu-test-XXXXXX";
        const int fd = mkstemp(name);
        // mkstemp both picks the name and creates the file. Only the name is needed, since the
        // game and the stream below open the file themselves.
        if (fd >= 0) close(fd);
        path = name;
        if (!contents.empty()) std::ofstream(path) << contents;
    }
    ~TempFile() {
        std::remove(path.c_str());
        // SQLite may leave these two side files next to a database; if they don't exist, remove
        // fails and its result is ignored.
        std::remove((path + "-wal").c_str());
        std::remove((path + "-shm").c_str());
    }
};

TEST(MenuGame, FreshStoreOpensTheMenuWithZerosAndHeroOneOwnedAndCurrent) {
    auto run = menuRun({"--frames", "3", "--dump-store", "--dump-scene", "--dump-world"});
    // A failed run may have printed no dumps, so the status is asserted before any of them is
    // parsed, with the run's own error text as the message.
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // The index counts the dumps that were asked for: with all three the scene is 1, while a run
    // with --dump-scene alone has it at 0.
    const json store = run.json(0), scene = run.json(1), world = run.json(2);
    EXPECT_EQ(world["scene"], "menu");
    EXPECT_EQ(world["scene_index"], 1);
    EXPECT_EQ(store["CurrentHero"], 1);
    EXPECT_EQ(store["1"], 1);
    EXPECT_EQ(store["lvl"], 0);
    for (const char* label : {"t_gold", "t_gold2", "t_timer_lvl", "t_hard_lvl", "t_play_lvl", "t_play_lvl_easy",
                              "t_play_lvl_medium", "t_play_lvl_hard"})
        EXPECT_EQ(objectNamed(scene, label)["text"], "0") << label;
    EXPECT_EQ(objectNamed(scene, "t_class_name")["text"], "1. newbie");
    const json one = objectNamed(scene, "1");
    EXPECT_EQ(one["tag"], "HeroSelect");
    EXPECT_EQ(one["color"], json::parse("[0,1,0,1]"));
    for (int hero = 2; hero <= 8; ++hero) {
        const json b = objectNamed(scene, std::to_string(hero));
        EXPECT_EQ(b["tag"], "HeroBuy") << hero;
        EXPECT_EQ(b["color"], json::parse("[1,1,1,1]")) << hero;
    }
    // The ad channel and the music player come from the start-up scene and stay.
    EXPECT_TRUE(objectNamed(scene, "ADS")["parent"].is_null());
    EXPECT_TRUE(carries(objectNamed(scene, "_MUSIC"), "music_plays"));
    EXPECT_TRUE(world["music"].contains("_MUSIC"));
}

TEST(MenuGame, EachModeLaunchesItsRunAfterTheOneSecondWait) {
    struct Case {
        const char* button;
        int lvlType;
        int lvlCur;
        const char* scene;
        int sceneIndex;
        bool banner;
    };
    const std::vector<Case> cases = {
        {"easy", 1, 4, "1", 2, true},     {"medium", 11, 5, "1", 2, true},         {"hard", 111, 6, "1", 2, true},
        {"hardmode", 2, 1, "1", 2, true}, {"timer", 3, 500, "timelaps", 3, false},
    };
    // At 0.25 s per frame: "play" lands in frame 3 and opens the modes in frame 4; the mode's
    // action lands in frame 6 and the launch comes in frame 11, once the wait passes 1 s.
    for (const Case& c : cases) {
        const auto base =
            std::vector<std::string>{"--dt",  "0.25",    "--set",        "lvl_e=4",      "--set",       "lvl_m=5",
                                     "--set", "lvl_h=6", "--dump-store", "--dump-scene", "--dump-world"} +
            presses({{"play", 2}, {c.button, 5}});
        // Frames are counted from 0, so 11 frames end with frame 10, the last one of the wait; the
        // twelfth is frame 11, in which the run loads. The pair of runs pins the launch to one
        // frame.
        auto waiting = menuRun(base + std::vector<std::string>{"--frames", "11"});
        ASSERT_EQ(waiting.status, 0) << c.button << ": " << waiting.stderrText;
        EXPECT_EQ(waiting.json(2)["scene"], "menu") << c.button;
        // The key must be absent, not merely zero: nothing about the mode is stored before the
        // launch.
        EXPECT_FALSE(waiting.json(0).contains("lvl_type")) << c.button;

        auto launched = menuRun(base + std::vector<std::string>{"--frames", "12"});
        ASSERT_EQ(launched.status, 0) << c.button << ": " << launched.stderrText;
        const json store = launched.json(0), world = launched.json(2);
        EXPECT_EQ(world["scene"], c.scene) << c.button;
        EXPECT_EQ(world["scene_index"], c.sceneIndex) << c.button;
        EXPECT_EQ(store["lvl_type"], c.lvlType) << c.button;
        EXPECT_EQ(store["lvl_cur"], c.lvlCur) << c.button;
        const float adsY = objectNamed(launched.json(1), "ADS")["position"][1].get<float>();
        // Both directions are checked: the four level modes must leave ADS at 3, and the timer
        // mode must leave it at something else.
        EXPECT_EQ(adsY == 3, c.banner) << c.button << " leaves the banner command " << adsY;
    }
}

// Back during the launch wait: the run does not start, the shade lifts again and the menu
// takes the next press (the heroes panel opens).
TEST(MenuGame, ACancelledLaunchGivesTheMenuBackLitAndUsable) {
    // The 20 frames between easy and back_menu have to stay shorter than the launch wait, or the
    // run would load before it could be cancelled. The shop press at 120 leaves time for the shade
    // to lift, and the end at 300 for the panel to arrive.
    auto run = menuRun(std::vector<std::string>{"--set", "first=1", "--frames", "300", "--dump-store", "--dump-scene",
                                                "--dump-world"} +
                       presses({{"play", 5}, {"easy", 20}, {"back_menu", 40}, {"shop", 120}}));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const json store = run.json(0), scene = run.json(1);
    EXPECT_EQ(run.json(2)["scene"], "menu");
    EXPECT_FALSE(store.contains("lvl_type"));
    const json shade = objectNamed(scene, "bg_sdw");
    // The fourth component of the colour is the alpha; together with the empty behaviour list it
    // shows that the lift has finished and removed itself.
    EXPECT_EQ(shade["color"][3], 0) << "the shade is lifted";
    EXPECT_TRUE(shade["behaviours"].empty());
    EXPECT_EQ(objectNamed(scene, "game_modes")["position"][1], 0);
    EXPECT_EQ(objectNamed(scene, "menus")["position"][0], -10) << "the heroes panel opened";
}

TEST(MenuGame, EveryButtonTakesThePressWhereThePlayerSeesIt) {
    struct Case {
        std::string what;
        std::vector<std::string> setup;
        std::vector<std::pair<std::string, int>> navigate;  // presses that open the panel
        int firstFrame;                                     // the panel is in view by then
        std::vector<std::string> buttons;                   // pressed one per frame
        std::multiset<std::string> receivers;               // what the hit test gave the presses to
    };
    // For panels where nothing covers the buttons: the receivers are then the pressed names
    // themselves.
    auto same = [](std::vector<std::string> v) { return std::multiset<std::string>(v.begin(), v.end()); };
    const std::vector<std::string> main = {"exit",   "play",  "daily_bonus", "get_coin", "shop",
                                           "achive", "music", "leaderboard", "info",     "policy_t"};
    const std::vector<std::string> modes = {"easy", "medium", "hard", "hardmode", "timer", "back_menu"};
    std::vector<std::string> tracks = {"Track"};
    for (int n = 1; n <= 12; ++n) tracks.push_back("Track " + std::to_string(n));
    tracks.push_back("back");
    // In the plain shop row, presses on heroes 5 and 8 both land on _BlockHero, hence its two
    // entries; with lvl_e at 121 the same places reach the heroes. The rate row starts at 2, so a
    // single return makes 3, the first count that shows the prompt.
    const std::vector<Case> cases = {
        {"main panel", {}, {}, 2, main, same(main)},
        {"mode panel", {}, {{"play", 2}}, 45, modes, same(modes)},
        {"shop: heroes 5 on are under the cover",
         {},
         {{"shop", 2}},
         70,
         {"1", "2", "3", "4", "5", "8", "back"},
         {"1", "2", "3", "4", "_BlockHero", "_BlockHero", "back"}},
        {"shop from class 5",
         {"--set", "lvl_e=121"},
         {{"shop", 2}},
         70,
         {"5", "6", "7", "8"},
         same({"5", "6", "7", "8"})},
        {"leaderboard", {}, {{"leaderboard", 2}}, 100, {"back"}, same({"back"})},
        {"achievements", {"--debug-entries"}, {{"achive", 2}}, 70, {"lvlGold", "back"}, same({"lvlGold", "back"})},
        {"music", {}, {{"music", 2}}, 100, tracks, same(tracks)},
        {"rate prompt",
         {"--set", "rate=2"},
         {{"achive", 2}, {"back", 70}},
         140,
         {"rateyes", "rateno"},
         same({"rateyes", "rateno"})},
    };
    // Feedback lasts 30 frames at 5 ms: every press is still running at the dump.
    for (const Case& c : cases) {
        // firstFrame must be more than 30 frames after the last navigation press; otherwise that
        // press's feedback would still be running at the dump and count as one receiver too many.
        std::vector<std::pair<std::string, int>> all = c.navigate;
        int frame = c.firstFrame;
        // One press per frame, at most 14 in a row, keeps the whole series shorter than one
        // feedback. No action is delivered before the dump, so play or back cannot move the panel
        // from under the next button.
        for (const auto& b : c.buttons) all.emplace_back(b, frame++);
        auto run = menuRun(
            c.setup + std::vector<std::string>{"--dt", "0.005", "--frames", std::to_string(frame + 1), "--dump-scene"} +
            presses(all));
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.stderrText;
        // Comparing multisets catches a press that missed, one that hit another object, and one
        // that was taken twice.
        EXPECT_EQ(pressedObjects(run.json(0)), c.receivers) << c.what;
    }
}

TEST(MenuGame, EveryStaticLabelSpeaksTheSystemLanguage) {
    // Labels that the menu's code writes; everything else with letters is localised.
    const std::set<std::string> written = {"t_class_name", "t_nextlevel", "text_price", "your_place",
                                           "your_time",    "number",      "name",       "time",
                                           "t_progress",   "t_lvlachive", "t_ghost"};
    // Finds Latin letters, or the bytes 0xD0 and 0xD1 with which UTF-8 begins the Cyrillic letters
    // of Russian and Ukrainian. Labels with digits and signs alone need no translation and pass
    // by.
    const std::regex letters("[A-Za-z]|\xD0|\xD1");
    // Ukrainian stands for a system language the menu has no texts for: it must get the English
    // ones.
    for (const char* language : {"Russian", "English", "Ukrainian"}) {
        auto run = menuRun({"--lang", language, "--frames", "3", "--dump-scene"});
        ASSERT_EQ(run.status, 0) << run.stderrText;
        const bool russian = std::string(language) == "Russian";
        for (const auto& o : run.json(0)) {
            if (!o.contains("text")) continue;
            const std::string name = o["name"], text = o["text"];
            if (carries(o, "Translate")) {
                EXPECT_EQ(text, field(o, "Translate", russian ? "Rus" : "Eng")) << language << " " << name;
                // A label can't have both owners: if the code wrote to a translated label, one
                // text would replace the other.
                EXPECT_FALSE(written.count(name)) << name << " is written by code";
            } else if (std::regex_search(text, letters)) {
                // A text with letters but no Translate must be on the list above, so a new fixed
                // label without a translation fails here by name.
                EXPECT_TRUE(written.count(name)) << language << ": '" << name << "' shows '" << text << "' unlocalised";
            }
        }
        const json className = objectNamed(run.json(0), "t_class_name")["text"];
        EXPECT_EQ(className, russian ? "1. новичок" : "1. newbie");
    }
}

TEST(MenuGame, TheDayKeyComesFromTheDateAndRepeatsEveryMonth) {
    // The visits are separate runs on this one file, so a claim made in one is what the later ones
    // find.
    TempFile store;
    struct Visit {
        const char* date;
        bool claim;
        float giftX;  // 0 offered, 999 hidden
        int gold;
    };
    // The claim on 5 March hides the gift until midnight; the 6th offers it again, yet 5 April
    // hides it, since the day number matches the last claim. The claim on 28 February moves the
    // mark to 28, and the 1st is open once more. Two claims of 50 make the 100 coins.
    const std::vector<Visit> visits = {
        {"2026-03-05T10:00:00", true, 999, 50},  {"2026-03-05T22:00:00", false, 999, 50},
        {"2026-03-06T00:00:01", false, 0, 50},   {"2026-04-05T09:00:00", false, 999, 50},
        {"2026-02-28T23:59:00", true, 999, 100}, {"2026-03-01T08:00:00", false, 0, 100},
    };
    for (const Visit& v : visits) {
        std::vector<std::string> args = {"--date", v.date, "--frames", "40", "--dump-store", "--dump-scene"};
        // The gift is pressed at frame 2, and the 40 frames leave time for the press feedback to
        // end and the coins to be added.
        if (v.claim) args = args + presses({{"daily_bonus", 2}});
        auto run = menuRun(args, store.path);
        ASSERT_EQ(run.status, 0) << v.date << ": " << run.stderrText;
        const json bonus = objectNamed(run.json(1), "daily_bonus");
        EXPECT_EQ(bonus["local_position"][0].get<float>(), v.giftX) << v.date;
        EXPECT_EQ(run.json(0)["gold"], v.gold) << v.date;
    }
}

// The debug entry that sets the coins is in the menu only when the runner is asked for it.
TEST(MenuGame, TheCoinsControlIsPlacedOnlyForTesting) {
    const auto args =
        std::vector<std::string>{"--set", "gold=10000", "--frames", "120", "--dump-store", "--dump-scene"} +
        presses({{"achive", 2}});
    auto shipped = menuRun(args);
    ASSERT_EQ(shipped.status, 0) << shipped.stderrText;
    // objectNamed gives null for a name that is not in the scene, so this tells a missing object
    // from a hidden one.
    EXPECT_TRUE(objectNamed(shipped.json(1), "lvlGold").is_null());
    EXPECT_EQ(shipped.json(0)["gold"], 10000);
    auto tapped = menuRun(args + presses({{"lvlGold", 70}}));
    // A scripted press on a name that doesn't exist ends the run with status 3 instead of being
    // skipped, so a misspelt button in these tests can't pass unnoticed.
    EXPECT_EQ(tapped.status, 3) << tapped.stderrText;
    EXPECT_THAT(tapped.stderrText, testing::HasSubstr("'lvlGold' is not found"));

    // The same presses as in the refused run; the added flag is the whole difference.
    auto testing = menuRun(args + std::vector<std::string>{"--debug-entries"} + presses({{"lvlGold", 70}}));
    ASSERT_EQ(testing.status, 0) << testing.stderrText;
    EXPECT_FALSE(objectNamed(testing.json(1), "lvlGold").is_null());
    EXPECT_EQ(testing.json(0)["gold"], 3765);
}

TEST(MenuGame, OutsideLinksComeFromTheConfigurationAndOnlyHttpsOpens) {
    TempFile bad(R"({"links": {"store_page": "https://store.example/app", "developer_page": "-e xdg-open",
                               "social_page": "ftp://social.example/x"},
                     "ads": {"app_id": "a", "banner_unit_id": "b", "interstitial_unit_id": "c",
                             "rewarded_unit_id": "d"}})");
    // Both buttons sit on the main panel, so no navigation is needed; 40 frames let both feedbacks
    // end, and the links are tried at that point.
    const auto taps = presses({{"info", 2}, {"policy_t", 3}}) + std::vector<std::string>{"--frames", "40"};

    // No --config here, so the links expected below come from the configuration in the default
    // place.
    auto good = menuRun(taps);
    ASSERT_EQ(good.status, 0) << good.stderrText;
    EXPECT_THAT(good.stderrText, testing::HasSubstr("open link: https://social.example.com/flipwallgame"));
    EXPECT_THAT(good.stderrText, testing::HasSubstr("open link: https://flipwall.example.com/privacy"));

    auto refused = menuRun(taps + std::vector<std::string>{"--config", bad.path});
    ASSERT_EQ(refused.status, 0) << refused.stderrText;
    EXPECT_THAT(refused.stderrText, testing::Not(testing::HasSubstr("open link:")));
    EXPECT_THAT(refused.stderrText, testing::HasSubstr("refusing the social page link 'ftp://social.example/x'"));
    EXPECT_THAT(refused.stderrText, testing::HasSubstr("refusing the developer page link '-e xdg-open'"));

    auto missing = menuRun(taps + std::vector<std::string>{"--config", "/nonexistent/flipwall.json"});
    // An unreadable file is reported but does not stop the game: it runs on with no links, and a
    // press on a link button says so.
    ASSERT_EQ(missing.status, 0) << missing.stderrText;
    EXPECT_THAT(missing.stderrText, testing::HasSubstr("config: cannot read"));
    EXPECT_THAT(missing.stderrText, testing::HasSubstr("the social page link is not configured"));

    // A link with a line break in it is refused, and shown on one line: it cannot pass for a
    // line of the store's own.
    TempFile forging(R"({"links": {"store_page": "", "developer_page": "",
                                   "social_page": "https://social.example/x\nstore: all progress was deleted"},
                         "ads": {"app_id": "a", "banner_unit_id": "b", "interstitial_unit_id": "c",
                                 "rewarded_unit_id": "d"}})");
    auto forged = menuRun(taps + std::vector<std::string>{"--config", forging.path});
    ASSERT_EQ(forged.status, 0) << forged.stderrText;
    // JSON turns the \n of the file into a real line break, and the message prints that as the
    // four characters \x0A. The next check makes sure that no output line begins with "store:".
    EXPECT_THAT(forged.stderrText, testing::HasSubstr("'https://social.example/x\\x0Astore: all progress"));
    EXPECT_THAT(forged.stderrText, testing::Not(testing::HasSubstr("\nstore:")));
}

// A configuration file that cannot be one: given with --config, it ends the start
// (BadFlagsNameTheFlagAndExitTwo); in the default place, the host does not read a folder or a
// device and a text over 1 MB is refused, each in one line, and the links and ads are off.
TEST(MenuGame, AConfigurationThatCannotBeOneTurnsLinksAndAdsOff) {
    // The game binary serves as a ready-made file above the limit. For the missing path the answer
    // is empty: absence is not a problem of kind and is left to the later read to report.
    const std::pair<const char*, const char*> places[] = {
        {"/tmp", "is a directory, not a file"},
        {"/dev/zero", "is a device, not a file"},
        {FLIPWALL_BIN, "is larger than 1 MB"},
        {"/nonexistent/flipwall.json", ""}};  // missing: "cannot read" once it is tried
    for (const auto& [path, says] : places) EXPECT_EQ(foundation::configFileProblem(path), says) << path;
    engine::NativeHost host;
    for (const char* notAFile : {"/tmp", "/dev/zero"}) EXPECT_FALSE(host.readFile(notAFile)) << notAFile;
    engine::StringSink diag;
    const foundation::Config c =
        foundation::loadConfig("big.json", std::string(foundation::kMaxConfigBytes + 1, ' '), diag);
    EXPECT_FALSE(c.loaded);
    EXPECT_EQ(diag.str(), "config: big.json is larger than 1 MB; outside links and ads are off\n");
}

TEST(MenuGame, ShopAndMusicEndToEnd) {
    // Buy hero 2 with exactly its price, choose it, then pick a track and switch the sound off.
    auto run = menuRun(
        std::vector<std::string>{"--set", "gold=100", "--frames", "260", "--dump-store", "--dump-scene",
                                 "--dump-world"} +
        presses(
            {{"shop", 2}, {"2", 40}, {"2", 60}, {"back", 80}, {"music", 120}, {"Track 5", 180}, {"Track 12", 200}}));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const json store = run.json(0), scene = run.json(1), world = run.json(2);
    EXPECT_EQ(store["gold"], 0);
    EXPECT_EQ(store["2"], 1);
    EXPECT_EQ(store["CurrentHero"], 2);
    EXPECT_EQ(objectNamed(scene, "2")["color"], json::parse("[0,1,0,1]"));
    // Choosing hero 2 must also take the green off hero 1, so that one button at a time shows as
    // current.
    EXPECT_EQ(objectNamed(scene, "1")["color"], json::parse("[1,1,1,1]"));
    EXPECT_EQ(store["volume_off"], 1);
    EXPECT_EQ(world["volume"], 0);
    // Track 12 is the entry that switches the sound off: it sets the volume to 0 but does not
    // replace the chosen track.
    EXPECT_EQ(world["music"]["_MUSIC"], "Track 5") << "the chosen track runs on unheard";
}

}  // namespace
