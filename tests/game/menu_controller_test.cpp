// The menu controller on a small menu world: its start, the press feedback, the launch wait,
// the panel slides, the rate prompt and the outside links.
#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/Format.h"
#include "foundation/Config.h"
#include "foundation/Keys.h"
#include "menu/Links.h"
#include "tests/support/menu_fixture.h"

using menu_testing::AdsProbe;
using menu_testing::heroButton;
using nlohmann::json;

namespace {

// Common ground for the controller tests. A test builds the menu, seeds the store before the first
// frame because start reads it there, then alternates press(), which hands an action straight to
// the controller, with frames(n, dt), which lets time act on it. Loops call fresh() so that a row
// can't inherit the store, strip position or pending action of the row before it.
class MenuController : public testing::Test, public menu_testing::MenuWorld {
protected:
    // The configuration the game's definition would hand the engine.
    void configure(const foundation::Config& config) {
        // The engine gets its own shared copy, so a later change to the caller's object has no
        // effect. Another call takes the place of the first configuration, which the link test
        // uses to go from set links to none.
        engine->services().put(std::make_shared<foundation::Config>(config));
    }
    float menusX() { return pos("menus").x; }
    // Puts the strip at x without a slide, so a test can begin from a panel that would otherwise
    // take several frames to reach.
    void placeMenus(float x) { obj("menus").setPosition({x, 0, 0}); }
};

TEST_F(MenuController, StartWritesRecordsClassAndGoldAndMakesHeroOneOwnedAndCurrent) {
    struct Case {
        std::vector<std::pair<const char*, int>> keys;
        std::vector<std::pair<const char*, std::string>> labels;
        int lvl;
    };
    // The second row seeds lvl with 999 to show that start does not trust the stored total: it
    // writes 3 + 4 + 5 = 12 over it. The first row seeds nothing, so missing keys must read as
    // zero.
    const std::vector<Case> cases = {
        {{},
         {{"t_gold", "0"},
          {"t_gold2", "0"},
          {"t_timer_lvl", "0"},
          {"t_hard_lvl", "0"},
          {"t_play_lvl", "0"},
          {"t_play_lvl_easy", "0"},
          {"t_play_lvl_medium", "0"},
          {"t_play_lvl_hard", "0"},
          {"t_class_name", "1. newbie"},
          {"t_nextlevel", "0 / 100%"}},
         0},
        // lvl = 3 + 4 + 5 = 12; the class score 12 + 2 * (6 + 7) = 38 is class 2 at 26 %.
        {{{keys::lvl_e, 3},
          {keys::lvl_m, 4},
          {keys::lvl_h, 5},
          {keys::hard, 6},
          {keys::timer, 7},
          {keys::gold, 41},
          {keys::lvl, 999}},
         {{"t_gold", "41"},
          {"t_gold2", "41"},
          {"t_timer_lvl", "7"},
          {"t_hard_lvl", "6"},
          {"t_play_lvl", "12"},
          {"t_play_lvl_easy", "3"},
          {"t_play_lvl_medium", "4"},
          {"t_play_lvl_hard", "5"},
          {"t_class_name", "2. amateur"},
          {"t_nextlevel", "26 / 100%"}},
         12},
    };
    for (const Case& c : cases) {
        fresh();
        // Hero 1 has an empty price and hero 2 costs 100; after start the first is tagged for
        // selecting and the second for buying.
        buildMenu(json::array({heroButton(1, ""), heroButton(2, "100")}));
        for (const auto& [k, v] : c.keys) store->setInt(k, v);
        // One frame is enough for start to run, and the keys must be in the store by now: labels
        // and totals are worked out from what start finds there.
        frames(1);
        for (const auto& [label, want] : c.labels) EXPECT_EQ(text(label), want) << label;
        EXPECT_EQ(key(keys::lvl), c.lvl);
        EXPECT_EQ(key(keys::CurrentHero), 1);
        // Ownership is stored under the hero's own number as the key, apart from CurrentHero,
        // which holds the number of the chosen one.
        EXPECT_EQ(key("1"), 1);
        EXPECT_EQ(pos("ADS").y, 4);
        EXPECT_EQ(pos("game_modes").y, 0);
        // The controller starts before the buttons' set-up: on a fresh store hero 1 is current.
        EXPECT_EQ(obj("1").sprite().color, (engine::Color{0, 1, 0, 1}));
        EXPECT_EQ(obj("1").tag(), tags::HeroSelect);
        EXPECT_EQ(obj("2").tag(), tags::HeroBuy);
        EXPECT_EQ(obj("2").sprite().color, (engine::Color{1, 1, 1, 1}));
    }
}

TEST_F(MenuController, LaunchWaitsOneSecondThenStoresTheModeAndLoadsTheRun) {
    struct Case {
        const char* button;
        int lvlType;
        int lvlCur;
        const char* scene;
        float adsY;  // 3 asks for the banner; the timer mode leaves the menu's 4
    };
    // The first three modes take their level from the seeded record of the same difficulty (4, 5,
    // 6), while hardmode and timer begin at the fixed 1 and 500 whatever the store holds.
    const std::vector<Case> cases = {
        {"easy", modes::easy, 4, "1", 3},
        {"medium", modes::medium, 5, "1", 3},
        {"hard", modes::hard, 6, "1", 3},
        {"hardmode", modes::hardmode, 1, "1", 3},
        {"timer", modes::timer, 500, "timelaps", 4},
    };
    for (const Case& c : cases) {
        fresh();
        buildMenu();
        store->setInt(keys::lvl_e, 4);
        store->setInt(keys::lvl_m, 5);
        store->setInt(keys::lvl_h, 6);
        frames(1);
        // Loading the run's scene would take the menu's objects away; ADS is kept so that its
        // position can still be read after the launch.
        engine->keepAcrossLoads(obj("ADS"));
        press(c.button);
        EXPECT_NE(obj("bg_sdw").find<decorations::AlphaBgSdw>(), nullptr) << "the shade fades in";
        frames(4, 0.25);  // timer 1.0: not yet
        EXPECT_EQ(engine->sceneName(), "startup") << c.button;
        // The mode is written together with the scene load and not at the press, so a cancelled
        // wait leaves no trace of it in the store.
        EXPECT_EQ(key(keys::lvl_type), 0);
        // The wait has to be exceeded, not just reached: four frames of 0.25 s make exactly 1.0
        // and nothing happens, the fifth makes 1.25 and the run loads.
        frames(1, 0.25);
        EXPECT_EQ(engine->sceneName(), c.scene) << c.button;
        EXPECT_EQ(key(keys::lvl_type), c.lvlType);
        EXPECT_EQ(key(keys::lvl_cur), c.lvlCur);
        EXPECT_EQ(pos("ADS").y, c.adsY) << c.button;
    }
}

TEST_F(MenuController, ExitQuitsOnTheFirstFrameAfterTheWait) {
    buildMenu();
    frames(1);
    press("exit");
    // Exit goes through the same wait as a launch: 1.0 s is not enough, and the fifth frame brings
    // the quit.
    frames(4, 0.25);
    EXPECT_FALSE(engine->quitRequested());
    frames(1, 0.25);
    EXPECT_TRUE(engine->quitRequested());
}

// A later action cancels the launch; the shade that had begun to darken lifts again at the rate
// it darkened, so the menu is lit and usable once more.
TEST_F(MenuController, ALaterActionCancelsTheLaunchAndTheShadeLiftsAgain) {
    for (const char* later : {"info", "shop", "get_coin", "daily_bonus", "Track 2", "policy_t", "play", "back_menu",
                              "back", "achive", "music", "leaderboard"}) {
        fresh();
        buildMenu();
        frames(1);
        press("easy");
        // Two frames of 0.25 s darken the shade by 0.5, a rate of 1 per second, and stay well
        // inside the one-second wait so that there is still a launch to cancel.
        frames(2, 0.25);
        EXPECT_FLOAT_EQ(obj("bg_sdw").sprite().color.a, 0.5f) << later;
        press(later);
        frames(1, 0.25);
        EXPECT_FLOAT_EQ(obj("bg_sdw").sprite().color.a, 0.25f) << later << ": lifting from where it stood";
        frames(1, 0.25);
        EXPECT_EQ(obj("bg_sdw").sprite().color.a, 0.0f) << later;
        // Ten more frames are 2.5 s, longer than the whole wait, so a launch that was merely
        // hidden and not cancelled would show up here.
        frames(10, 0.25);
        EXPECT_EQ(engine->sceneName(), "startup") << later;
        EXPECT_EQ(key(keys::lvl_type), 0) << later;
        EXPECT_EQ(obj("bg_sdw").sprite().color.a, 0.0f) << later;
        EXPECT_TRUE(obj("bg_sdw").behaviours().empty()) << later << ": no fade left running";
    }
}

TEST_F(MenuController, AModeActionDuringTheLiftDarkensAgainAndLaunches) {
    buildMenu(json::array({heroButton(1, "")}));
    frames(1);
    press("easy");
    frames(2, 0.25);
    press("shop");
    // One frame of lifting takes the shade from 0.5 to 0.25, so the next mode action arrives while
    // the lift is still at work.
    frames(1, 0.25);
    press("medium");
    press("1");  // choosing a hero writes no pending action: the launch goes on
    frames(4, 0.25);
    EXPECT_EQ(engine->sceneName(), "startup");
    // At 1 per second the four frames add 1.0 to whatever the lift had left, so the alpha may end
    // above 1; hence the lower bound. Had the lift gone on beside the new fade, the two would have
    // pulled against each other.
    EXPECT_GE(obj("bg_sdw").sprite().color.a, 1.0f) << "the fresh fade took over from the lift";
    EXPECT_EQ(obj("bg_sdw").find<decorations::AlphaLift>(), nullptr);
    frames(1, 0.25);
    EXPECT_EQ(engine->sceneName(), "1");
    EXPECT_EQ(key(keys::lvl_type), modes::medium);
}

TEST_F(MenuController, ASecondModeActionRestartsTheWait) {
    buildMenu();
    frames(1);
    press("easy");
    // The first wait has run 0.75 s. If the second press carried it on, the run would load in the
    // second of the next four frames (0.75 + 0.5 = 1.25), so staying in the menu for all four
    // proves the restart.
    frames(3, 0.25);
    press("medium");
    frames(4, 0.25);
    EXPECT_EQ(engine->sceneName(), "startup");
    frames(1, 0.25);
    EXPECT_EQ(engine->sceneName(), "1");
    EXPECT_EQ(key(keys::lvl_type), modes::medium);
}

TEST_F(MenuController, PlayAndBackMenuMoveTheModePanelOnTheNextFrame) {
    buildMenu();
    frames(1);
    press("play");
    // The press only records a pending action; the panel moves when the controller next updates,
    // which also clears the action.
    EXPECT_EQ(pos("game_modes").y, 0);
    frames(1);
    EXPECT_EQ(pos("game_modes").y, -100);
    EXPECT_EQ(controller().pendingAction(), "");
    press("back_menu");
    frames(1);
    EXPECT_EQ(pos("game_modes").y, 0);
}

TEST_F(MenuController, SlidesArriveSnapToTheirStopAndJumpFromTheFarSide) {
    struct Case {
        float from;
        const char* action;
        int framesToArrive;  // at 0.1 s per frame: 7.5 units per frame
        float stop;
    };
    // The strip moves 75 units a second. From 0, shop goes to -7.5, then past -10 and is set on
    // the stop: two frames. Where the strip already stands beyond the stop in the direction of
    // travel, as for back from 10 or 20, or shop from -20, it lands on the stop in one frame.
    const std::vector<Case> cases = {
        {0, "shop", 2, -10},   {0, "leaderboard", 3, -20}, {0, "achive", 2, 10},
        {0, "music", 3, 20},   {10, "back", 1, 0},         {20, "back", 1, 0},
        {-20, "shop", 1, -10}, {-10, "back", 2, 0},        {15, "achive", 1, 10},
    };
    for (const Case& c : cases) {
        fresh();
        buildMenu();
        frames(1);
        placeMenus(c.from);
        press(c.action);
        frames(c.framesToArrive - 1, 0.1);
        // A one-frame row has no moment in between to look at. For the others the action must stay
        // pending until arrival, because it is what keeps the slide going.
        if (c.framesToArrive > 1) {
            EXPECT_EQ(controller().pendingAction(), c.action) << c.action << " from " << c.from;
            EXPECT_NE(menusX(), c.stop);
        }
        frames(1, 0.1);
        // Exact equality holds because the strip is set on its stop when it passes it; the sum of
        // the steps would give -15 for shop from 0.
        EXPECT_EQ(menusX(), c.stop) << c.action << " from " << c.from;
        EXPECT_EQ(controller().pendingAction(), "");
    }
}

TEST_F(MenuController, AReturnStartedDuringASlideReversesFromWhereTheStripStands) {
    buildMenu();
    frames(1);
    press("shop");
    frames(1, 0.1);
    EXPECT_FLOAT_EQ(menusX(), -7.5f);
    press("back");
    // 0.06 s is 4.5 units: -7.5 goes to -3.0, and the next step would reach 1.5 and is held at 0.
    // The return starts from where the strip is, not from the shop's stop at -10.
    frames(1, 0.06);
    EXPECT_FLOAT_EQ(menusX(), -3.0f);
    frames(1, 0.06);
    EXPECT_EQ(menusX(), 0);
    EXPECT_EQ(key(keys::rate), 1) << "a completed return counts for the rate prompt";
}

TEST_F(MenuController, MusicPanelArrivalHighlightsTheChosenEntry) {
    buildMenu();
    frames(1);
    // All entries start lit, so the zeros expected below must come from the panel's arrival. With
    // no track picked in the store, "Track" is the one that stays lit.
    for (const auto& t : menu_testing::trackEntryNames()) obj(t).sprite().color.a = 1;
    press("music");
    // Three frames of 0.1 s are just what the slide from 0 to the music stop at 20 takes; the
    // highlight is set on arrival.
    frames(3, 0.1);
    for (const auto& t : menu_testing::trackEntryNames())
        EXPECT_EQ(obj(t).sprite().color.a, t == "Track" ? 1.0f : 0.0f) << t;
}

TEST_F(MenuController, RatePromptShowsFromTheThirdToTheFiftiethReturnAndAfterAnAnswer) {
    foundation::Config config;
    config.storePage = "https://store.example/app";
    buildMenu();
    configure(config);
    frames(1);
    // Plays a number of returns and lists those that brought the prompt into view. Starting the
    // strip at 10 makes a return complete in one frame, and moving the prompt away after each one
    // keeps an old showing from being counted again.
    auto promptAtReturns = [&](int returns) {
        std::vector<int> shown;
        for (int i = 1; i <= returns; ++i) {
            placeMenus(10);
            press("back");
            frames(1, 0.1);
            if (pos("RateUs").y == 0) shown.push_back(i);
            obj("RateUs").setPosition({0, 900, 0});
        }
        return shown;
    };
    const std::vector<int> first = promptAtReturns(60);
    // Returns 3 to 50 inclusive are 50 - 3 + 1 = 48 showings; the ten returns after that bring
    // none.
    ASSERT_EQ(first.size(), 48u);
    EXPECT_EQ(first.front(), 3);
    EXPECT_EQ(first.back(), 50);

    obj("RateUs").setPosition({0, 0, 0});
    press("rateno");
    EXPECT_EQ(key(keys::rate), -1);
    EXPECT_EQ(pos("RateUs").y, 900);
    // Declining sets the counter to -1, so the next returns count 0, 1, 2, 3: the fourth is the
    // first to reach the showing range again.
    EXPECT_THAT(promptAtReturns(5), testing::ElementsAre(4, 5));

    press("rateyes");
    EXPECT_EQ(key(keys::rate), 100);
    EXPECT_EQ(pos("RateUs").y, 900);
    EXPECT_THAT(platform.links, testing::ElementsAre("https://store.example/app"));
    // Accepting sets the counter to 100, above the last showing value of 50, so further returns
    // cannot bring the prompt back.
    EXPECT_TRUE(promptAtReturns(10).empty());
}

TEST_F(MenuController, TouchPlaysThePressFeedbackThenDeliversTheAction) {
    buildMenu();
    frames(1);
    engine::SceneObject& button = obj("get_coin");
    // The uneven scale shows which axis the feedback goes by: it works from x alone and leaves the
    // button at 1.2 on all three axes.
    button.setLocalScale({1.2f, 0.8f, 1});
    // Goes through the hit test, unlike press(), so the feedback runs first and the action comes
    // at its end.
    auto touch = [&] { engine->queuePress(engine->worldToScreen(button.position())); };
    touch();
    frames(1, 0.1);  // the hit test attaches the feedback
    ASSERT_NE(button.find<menu::ButtonClick>(), nullptr);
    frames(1, 0.1);  // shrunk to 85 %, then regrown by 0.1
    EXPECT_FLOAT_EQ(button.localScale().x, 1.2f * 0.85f + 0.1f);
    EXPECT_FLOAT_EQ(button.localScale().y, button.localScale().x);
    EXPECT_EQ(obj("ADS").get<AdsProbe>().videos, 0);
    // 1.12 + 0.1 = 1.22 passes the rest size of 1.2, so the scale is set back to 1.2 and the
    // action is delivered in the same frame; the feedback itself is gone a frame later.
    frames(1, 0.1);
    EXPECT_EQ(button.localScale(), (engine::Vec3{1.2f, 1.2f, 1.2f}));
    EXPECT_EQ(obj("ADS").get<AdsProbe>().videos, 1);
    frames(1, 0.1);
    EXPECT_EQ(button.find<menu::ButtonClick>(), nullptr);

    // Two touches before the feedback ends deliver the action twice.
    touch();
    frames(1, 0.1);
    touch();
    frames(10, 0.1);
    // One video from the first touch and two from the pair. The second touch of the pair lands
    // while the first feedback is still running, and neither swallows the other.
    EXPECT_EQ(obj("ADS").get<AdsProbe>().videos, 3);
}

// The pressed look: the cover over a button's face darkens while the press feedback runs and
// lights again a quarter of a second after it; the button's own tint (the current hero's
// green) is never touched.
TEST_F(MenuController, APressedButtonDarkensWhileItsFeedbackRunsThenLightsAgain) {
    json hero = heroButton(1, "", {{"position", {0, 0}}});
    // The cover is added last, so it can be picked up below as the button's last child.
    hero["children"].push_back({{"name", "press"},
                                {"sprite", {{"picture", "sq"}, {"color", {0, 0, 0, 0}}}},
                                {"behaviours", json::array({{{"class", "PressLook"}, {"fields", {{"depth", 0.4}}}}})}});
    buildMenu(json::array({hero}));
    frames(1);
    engine::SceneObject& button = obj("1");
    engine::SceneObject& cover = *button.children().back();
    EXPECT_EQ(button.sprite().color, (engine::Color{0, 1, 0, 1})) << "the current hero";
    EXPECT_EQ(cover.sprite().color.a, 0);
    engine->queuePress(engine->worldToScreen(button.position()));
    frames(2, 0.05);  // the feedback is attached, then starts
    EXPECT_FLOAT_EQ(cover.sprite().color.a, 0.4f);
    frames(3, 0.05);  // regrown past its rest size: the action is delivered, the feedback gone
    ASSERT_EQ(button.find<menu::ButtonClick>(), nullptr);
    // 0.05 s into a quarter-second fade the cover must be between dark and clear; five more frames
    // make 0.3 s, past its end.
    frames(1, 0.05);
    EXPECT_LT(cover.sprite().color.a, 0.4f);
    EXPECT_GT(cover.sprite().color.a, 0);
    frames(5, 0.05);
    EXPECT_EQ(cover.sprite().color.a, 0);
    EXPECT_EQ(button.sprite().color, (engine::Color{0, 1, 0, 1})) << "still the current hero's green";
}

TEST_F(MenuController, DebugGoldSetsTheCoinsAndTheLabelsAtOnce) {
    buildMenu();
    store->setInt(keys::gold, 12);
    frames(1);
    // No frame runs after the press, so both labels must be written by the action itself and not
    // by a later update.
    press("lvlGold");
    EXPECT_EQ(key(keys::gold), 3765);
    EXPECT_EQ(text("t_gold"), "3765");
    EXPECT_EQ(text("t_gold2"), "3765");
}

TEST(MenuLinks, OnlyAbsoluteHttpsLinksAreOpenable) {
    for (const char* ok :
         {"https://a.example", "https://play.example.com/store/apps/details?id=com.x", "https://x.example/#top"})
        EXPECT_TRUE(menu::isOpenableLink(ok)) << ok;
    for (const char* bad : {"", "http://a.example", "-https://a.example", "--help", "https://", "https:///path",
                            "https://-flag", "https:// a.example", "https://a.example/\nrm", "javascript:alert(1)",
                            "file:///etc/passwd", "HTTPS//a", "https://a.example/x y"})
        EXPECT_FALSE(menu::isOpenableLink(bad)) << bad;
}

TEST_F(MenuController, LinkButtonsOpenTheConfiguredLinkOrSayWhyNot) {
    foundation::Config config;
    config.socialPage = "https://social.example/flipwall";
    config.developerPage = "--no-sandbox";
    buildMenu();
    configure(config);
    frames(1);
    testing::internal::CaptureStderr();
    press("info");
    press("policy_t");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_THAT(platform.links, testing::ElementsAre("https://social.example/flipwall"));
    EXPECT_THAT(said, testing::HasSubstr("refusing the developer page link '--no-sandbox'"));
    // A refused link still becomes the pending action, as an opened one does; that is how info and
    // policy_t can cancel a launch.
    EXPECT_EQ(controller().pendingAction(), "policy_t");

    configure({});
    testing::internal::CaptureStderr();
    press("info");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("the social page link is not configured"));
    // The count stays at one: with no link configured the press reports it and hands nothing to
    // the platform.
    EXPECT_EQ(platform.links.size(), 1u);
}

}  // namespace
