// The hero and its companions on small scenes: taps (leap, pause, stop), the squash and
// stretch of the picture, gold, the death path with its records, the reload and the shake.
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/Keys.h"
#include "game/PlatformReactions.h"
#include "run/Control.h"
#include "run/Gener.h"
#include "tests/support/run_fixture.h"

using namespace run_testing;
using engine::Vec3;

namespace {

// The camera with its buttons and overlays, the hero, "ADS" when asked for, and `extra`.
void loadStandardScene(RunFixture& f, json extra = json::array(), bool withAds = true) {
    // The extra nodes come last, after the camera, the hero and the optional ad object, so a test
    // adds only what it is about.
    json objects = json::array({camera(), hero()});
    if (withAds) objects.push_back(run_testing::ads());
    for (auto& o : extra) objects.push_back(o);
    f.load(objects);
}

// A part of the run's overlays, shown or not.
engine::SceneObject& overlayPart(RunFixture& f, const std::string& name) {
    // Walks over all objects and keeps the last one with the name. The throw makes a missing part
    // fail by name instead of through a null pointer.
    engine::SceneObject* found = nullptr;
    f.engine->forEachObject([&](engine::SceneObject& o) {
        if (o.name() == name) found = &o;
    });
    if (!found) throw std::runtime_error("no overlay part " + name);
    return *found;
}

// Inheriting from both lets TEST_F bodies call frames, tapAt and obj directly. Tests that need a
// fresh world for each turn of a loop use plain TEST and make their own RunFixture.
class HeroTest : public testing::Test, public RunFixture {
protected:
    void standardScene(json extra = json::array(), bool withAds = true) { loadStandardScene(*this, extra, withAds); }
    // Looks the hero up on every call, so nothing is held across a reload; it is of use only while
    // the hero exists.
    run::Control& control() { return obj("hero").get<run::Control>(); }
    Vec3 heroScale() { return obj("hero").localScale(); }
};

void expectScale(Vec3 s, float x, float y) {
    EXPECT_FLOAT_EQ(s.x, x);
    EXPECT_FLOAT_EQ(s.y, y);
}

TEST(HeroTaps, ATapOnNothingOrOnAnyColliderButTheButtonsIsALeap) {
    for (bool onCollider : {false, true}) {
        SCOPED_TRACE(onCollider ? "on a wall" : "on an empty spot");
        RunFixture f;
        f.load(json::array(
            {camera(), hero(), run_testing::ads(), node("wall", {{"position", {-3, 4}}, {"colliders", sensorBox()}})}));
        f.frames(1);
        // The first point is the centre of the wall's sensor box, the second has no collider of
        // this scene placed on it. Both must give the same leap.
        f.tapAt(onCollider ? Vec3{-3, 4, 0} : Vec3{0, 4, 0});
        f.frames(1);
        EXPECT_EQ(f.storeInt(keys::Jumps), 1);
        EXPECT_EQ(f.field<run::Control>("hero", "side"), 1);
        EXPECT_FLOAT_EQ(f.engine->gravity().x, -9.81f);
        // In flight the picture is wide and low, 0.5 by 0.32, against 0.45 by 0.45 at rest.
        expectScale(f.obj("hero").localScale(), 0.5f, 0.32f);
        EXPECT_TRUE(f.obj("hero").audio().isPlaying(f.engine->realTime()));
        f.tapAt({0, 4, 0});
        f.frames(1);
        EXPECT_EQ(f.storeInt(keys::Jumps), 2);
        // Each leap turns the pull round, so two of them bring it back to where the run started.
        EXPECT_FLOAT_EQ(f.engine->gravity().x, 9.81f) << "the second leap pulls back toward +x";
    }
}

TEST_F(HeroTest, TwoPauseTapsStopAndRestartTimeWithTheirPicturesAndNoLeap) {
    standardScene();
    frames(1);
    tapOn("b_pause");
    frames(1);
    EXPECT_EQ(engine->timeScale(), 0);
    EXPECT_EQ(obj("b_pause").sprite().picture.picture->name, "paused");
    // Remembered while time stands still, so that a leap made by the second tap would show as a
    // change of height.
    const float y = obj("hero").position().y;
    tapOn("b_pause");
    frames(1);
    EXPECT_EQ(engine->timeScale(), 1);
    EXPECT_EQ(obj("b_pause").sprite().picture.picture->name, "running");
    EXPECT_EQ(storeInt(keys::Jumps), 0);
    EXPECT_FLOAT_EQ(engine->gravity().x, 9.81f);
    EXPECT_FLOAT_EQ(obj("hero").position().y, y) << "speed 0 here: only the leap could have moved it";
}

// However the run was paused (its button, the phone's Back, the game hidden and shown again),
// a tap on the field does nothing: no leap, no count, no sound, no gravity flip; the run shows
// it is paused, and only the pause button brings it back.
TEST(HeroPause, WhilePausedATapOnTheFieldDoesNothingAndOnlyThePauseButtonResumes) {
    const std::pair<const char*, std::function<void(RunFixture&)>> pauses[] = {
        {"the pause button", [](RunFixture& f) { f.tapOn("b_pause"); }},
        {"hidden and back",
         [](RunFixture& f) {
             // The reaction to hiding is set up on the engine first, as the fixture loads a bare
             // scene and does not go through the game's own start here.
             game::reactToPlatform(*f.engine);
             f.engine->setHidden(true);
             f.frames(3);
             // Showing the game again must not resume it: the checks below still expect a time
             // scale of 0.
             f.engine->setHidden(false);
         }},
    };
    for (const auto& [how, pause] : pauses) {
        SCOPED_TRACE(how);
        RunFixture f;
        loadStandardScene(f);
        f.frames(1);
        pause(f);
        f.frames(1);
        // If the pause did not take hold, the taps below would be ordinary leaps and the rest
        // would say nothing, so the test stops here.
        ASSERT_EQ(f.engine->timeScale(), 0);
        EXPECT_TRUE(overlayPart(f, "pause_overlay").activeSelf()) << "the run shows it is paused";
        EXPECT_EQ(overlayPart(f, "pause_text").text().text, "Paused \u2014 tap \u25b6 to go on");
        const Vec3 at = f.obj("hero").position();
        // Three taps with five frames between them: a tap that slipped through would show in the
        // count, and an odd number of flips would show in the gravity.
        for (int i = 0; i < 3; ++i) {
            f.tapAt({0, 4, 0});
            f.frames(5);
        }
        EXPECT_EQ(f.storeInt(keys::Jumps), 0);
        EXPECT_FALSE(f.obj("hero").audio().started()) << "no jump sound";
        EXPECT_EQ(f.field<run::Control>("hero", "side"), 0);
        EXPECT_FLOAT_EQ(f.engine->gravity().x, 9.81f);
        expectScale(f.obj("hero").localScale(), 0.45f, 0.45f);
        EXPECT_EQ(f.obj("hero").position(), at);
        f.tapOn("b_pause");
        // The first frame handles the button; the second gives a tap kept from the pause the
        // chance to be carried out, which the checks below rule out.
        f.frames(2);
        EXPECT_EQ(f.engine->timeScale(), 1);
        EXPECT_FALSE(overlayPart(f, "pause_overlay").activeSelf());
        EXPECT_EQ(f.storeInt(keys::Jumps), 0) << "the taps made while paused are not carried out now";
        EXPECT_FLOAT_EQ(f.engine->gravity().x, 9.81f);
    }
}

// The stop tap ends the run (even a paused one) and does nothing else: no leap, no count, no
// record; whichever wall the hero was on, the next run's first tap changes walls.
TEST(HeroStop, TheStopTapEndsTheRunWithoutALeapAndTheNextRunsFirstTapChangesWalls) {
    // With one leap the pull is toward -x when the run is stopped, with none it is still toward
    // +x. The next run has to begin the same way after both.
    for (int leapsBefore : {0, 1}) {
        SCOPED_TRACE(std::to_string(leapsBefore) + " leaps before the stop");
        RunFixture f;
        loadStandardScene(f);
        f.frames(1);
        for (int i = 0; i < leapsBefore; ++i) {
            f.tapAt({0, 4, 0});
            f.frames(1);
        }
        // Pausing first makes the stop come at time scale 0, so the 1 expected below shows that
        // the stop also sets time going again for the menu.
        f.tapOn("b_pause");
        f.frames(1);
        f.tapOn("b_stop");
        f.frames(1);
        EXPECT_EQ(f.engine->timeScale(), 1);
        EXPECT_EQ(f.engine->sceneName(), "menu");
        EXPECT_EQ(f.storeInt(keys::Jumps), leapsBefore) << "the stop is no leap";
        EXPECT_EQ(f.storeInt(keys::Death), 0);
        // After a leap the jump count is the one entry in the store; with no leap the store stays
        // empty.
        EXPECT_EQ(f.store->entries().size(), leapsBefore ? 1u : 0u) << "no record is written by the stop button";

        f.engine->loadScene("run");
        f.frames(2);
        EXPECT_FLOAT_EQ(f.engine->gravity().x, 9.81f) << "the run begins on the hero's first wall";
        f.tapAt({0, 4, 0});
        f.frames(1);
        // Were the direction carried over from the stopped run, the tap after one leap would pull
        // toward +x, the wall the hero is already on.
        EXPECT_FLOAT_EQ(f.engine->gravity().x, -9.81f) << "its first tap pulls the hero to the other wall";
    }
}

// With no ad object in the scene the stop tap does not reach the menu: the run goes on at normal
// speed, and the tap still does not count as a leap.
TEST_F(HeroTest, TheStopTapWithoutTheAdObjectEndsAtTheMessage) {
    standardScene(json::array(), false);
    frames(1);
    tapOn("b_stop");
    frames(1);
    EXPECT_EQ(engine->sceneName(), "run");
    EXPECT_EQ(storeInt(keys::Jumps), 0);
    EXPECT_EQ(engine->timeScale(), 1);
}

TEST_F(HeroTest, SquashAndStretchFollowTheLeapTheFirstContactAndTheCountdown) {
    // The wall has no collider and stands far off, so the contacts in this test are just the ones
    // it reports by calling onContact itself.
    standardScene(json::array({node("wall", {{"position", {-9, 0}}})}));
    auto& wall = obj("wall");
    frames(1);
    expectScale(heroScale(), 0.45f, 0.45f);  // the first frame with time passing sets the picture
    // -10 is the value at rest, when no countdown is running.
    EXPECT_EQ(field<run::Control>("hero", "sprTimer"), -10);
    control().onContact(wall);  // a contact at rest changes nothing
    expectScale(heroScale(), 0.45f, 0.45f);
    tapAt({0, 4, 0});
    // Half a second in the air, far longer than the countdown of 0.07 s, so the stretch does not
    // wear off by itself.
    frames(30);  // stretched until something is touched
    expectScale(heroScale(), 0.5f, 0.32f);
    control().onContact(wall);
    // The first contact after a leap swaps the two sides, 0.32 wide and 0.5 high, and starts the
    // countdown.
    expectScale(heroScale(), 0.32f, 0.5f);
    frames(3);  // 0.05 s
    control().onContact(wall);
    // 0.07 - 0.05 leaves 0.02 s. A second contact that restarted the countdown would show 0.07
    // here, and a hero sliding along a wall would stay squashed.
    EXPECT_NEAR(field<run::Control>("hero", "sprTimer").get<float>(), 0.07f - 3.0f / 60, 1e-5) << "not restarted";
    // Two more frames take off 0.033 s, more than the 0.02 left, so the countdown runs out and the
    // picture goes back to rest.
    frames(2);
    expectScale(heroScale(), 0.45f, 0.45f);
    EXPECT_EQ(field<run::Control>("hero", "spridle"), 0);
}

// The walls are one unit wide and centred at 2.2 either side, so their inner faces are at 1.7 and
// -1.7. The hero's centre comes to rest about 0.33 from the left one.
TEST_F(HeroTest, TheHeroLandsOnTheFarWallAndSticksToIt) {
    standardScene(json::array(
        {node("left wall",
              {{"position", {-2.2, 0}}, {"colliders", json::array({{{"shape", "box"}, {"size", {1, 40}}}})}}),
         node("right wall",
              {{"position", {2.2, 0}}, {"colliders", json::array({{{"shape", "box"}, {"size", {1, 40}}}})}})}));
    frames(10);
    EXPECT_NEAR(obj("hero").position().x, 1.4f, 0.05f);
    tapAt({0, 4, 0});
    frames(60);  // squashed on landing, then back
    expectScale(heroScale(), 0.45f, 0.45f);
    EXPECT_NEAR(obj("hero").position().x, -1.37f, 0.05f) << "the round collider rests against the wall";
    // Another half second without a tap: a rebound, or a slow drift off the wall, would move x out
    // of the tolerance.
    frames(30);
    EXPECT_NEAR(obj("hero").position().x, -1.37f, 0.05f) << "no bounce";
}

TEST_F(HeroTest, GoldPaysFiveSquashesInTheAirAndSendsAShrinkingIconHome) {
    standardScene(
        json::array({node("gold", {{"tag", "Gold"}, {"position", {0, 3}}, {"colliders", sensorBox(0.5, 0.5)}})}));
    // Stored before the first frame, which is the one that has to put the 10 on the counter.
    store->setInt(keys::gold, 10);
    frames(1);
    EXPECT_EQ(obj("TextGold").text().text, "10");
    tapAt({0, 4, 0});
    frames(2);
    // The contact is reported by hand, in mid-leap, so the test does not depend on the hero's path
    // crossing the coin: 10 + 5 = 15.
    control().onContact(obj("gold"));
    EXPECT_EQ(storeInt(keys::gold), 15);
    EXPECT_EQ(obj("TextGold").text().text, "15");
    // The squash needs no wall: during a leap the coin counts as the first contact.
    expectScale(heroScale(), 0.32f, 0.5f);
    EXPECT_EQ(countNamed("Puff"), 1);
    // The flying icon is a child of GoldIco, so that is where its start, its shrinking and its
    // removal are looked for.
    ASSERT_EQ(obj("GoldIco").children().size(), 1u);
    auto& copy = *obj("GoldIco").children()[0];
    EXPECT_FLOAT_EQ(copy.localScale().x, 2);
    EXPECT_TRUE(copy.find<run::ScaleWidthToMin>());
    // The coin itself is looked for only after a further frame, when its removal has been carried
    // out.
    frames(1);
    EXPECT_FALSE(engine->find("gold"));
    EXPECT_LT(obj("GoldIco").children()[0]->localScale().x, 2);
    frames(90);  // 1.5 s: shrunk below 0 after about 1.33 s and removed
    EXPECT_TRUE(obj("GoldIco").children().empty());
}

// One death with the store before it and the store and overlay after it. The mode decides which
// record is at stake: the time in mode 3, the level in mode 2, none in mode 1.
struct DeathCase {
    const char* name;
    int mode;
    float timerLvl;
    int level;
    // -1 leaves the key out of the store, so the hero dies with no earlier record there.
    int storedTimer, storedHard;
    int timer, rankPos, hard;  // expected; -1: not written
    // What the death overlay says: how far the run got, the line below it, "New best!" or not.
    const char* shows;
    const char* below;
    bool newBest;
};

class HeroDeathTest : public HeroTest, public testing::WithParamInterface<DeathCase> {};

TEST_P(HeroDeathTest, RecordsTheRunCountsItRemovesTheHeroAndReloads) {
    const DeathCase& c = GetParam();
    standardScene(json::array(
        {node("GENERATION", {{"behaviours", {beh("Gener", {{"timerLvl", c.timerLvl}, {"level", c.level}})}}}),
         node("ship", {{"tag", "Enemy"}, {"position", {1.4, 0}}, {"colliders", sensorBox(0.5, 0.5)}})}));
    store->setInt(keys::lvl_type, c.mode);
    // Writing the -1 itself would put an entry in the store, and the check for "not written" could
    // no longer tell the two apart.
    if (c.storedTimer >= 0) store->setInt(keys::timer, c.storedTimer);
    if (c.storedHard >= 0) store->setInt(keys::hard, c.storedHard);
    // The generator's creation has set its own level and timer: the case's values go in now.
    obj("GENERATION").get<run::Gener>().timerLvl = c.timerLvl;
    obj("GENERATION").get<run::Gener>().level = c.level;
    tapAt({0, 4, 0});  // leaves the gravity at -x: the death puts it back
    frames(1);
    EXPECT_FALSE(engine->find("hero")) << "the first physics step touched the ship";
    EXPECT_EQ(storeInt(keys::Death), 1);
    // The death asks for an ad once.
    EXPECT_EQ(shows(), 1);
    EXPECT_FLOAT_EQ(engine->gravity().x, 9.81f);
    EXPECT_EQ(countNamed("Puff"), 1);
    auto& cam = obj("Main Camera");
    EXPECT_TRUE(cam.find<run::RestartLevel>());
    EXPECT_TRUE(cam.find<run::Vibration>());
    // Goes through the raw entries instead of getInt, so that an absent key gives -1 and is not
    // taken for a stored 0. A record that was not beaten shows its old value here.
    auto written = [&](const char* key) {
        for (const auto& [k, v] : store->entries()) {
            if (k == key) return std::get<std::int32_t>(v);
        }
        return -1;
    };
    EXPECT_EQ(written(keys::timer), c.timer);
    EXPECT_EQ(written(keys::rank_pos), c.rankPos);
    EXPECT_EQ(written(keys::hard), c.hard);
    // Until the reload, the run says how it ended and rings what killed the hero.
    frames(1);
    // Asserted, since the texts of a hidden overlay would prove nothing about what the player
    // sees.
    ASSERT_TRUE(overlayPart(*this, "death_overlay").activeSelf());
    EXPECT_EQ(overlayPart(*this, "death_main").text().text, c.shows);
    EXPECT_EQ(overlayPart(*this, "death_best").text().text, c.below);
    EXPECT_EQ(overlayPart(*this, "death_coins").text().text, "+0");
    EXPECT_EQ(overlayPart(*this, "death_new_best").activeSelf(), c.newBest);
    EXPECT_EQ(overlayPart(*this, "death_new_best").text().text, "New best!");
    ASSERT_TRUE(overlayPart(*this, "death_ring").activeSelf());
    // The ring lies on the enemy that was touched, not on the spot where the hero was.
    EXPECT_EQ(overlayPart(*this, "death_ring").position(), obj("ship").position());
    // The reload comes 2.2 s of game time later.
    engine::Ref oldCamera = engine->find("Main Camera");
    // With the frame above that makes 131 frames, about 2.18 s, just short of the reload. Two more
    // pass 2.2 s, and the old camera going away shows that the scene was really replaced.
    frames(130);
    EXPECT_TRUE(oldCamera);
    frames(2);
    EXPECT_FALSE(oldCamera);
    EXPECT_TRUE(engine->find("hero")) << "a new run";
}

// The time is rounded up: 12.2 s counts as 13, which beats a stored 12 and gives rank 7932 - 1261
// = 6671. Against a stored 13 it only draws level, which is no record, so no rank is written. In
// mode 2 level 4 likewise beats 3 but not 4.
INSTANTIATE_TEST_SUITE_P(
    Modes, HeroDeathTest,
    testing::Values(DeathCase{"TimerNewRecord", 3, 12.2f, 500, 12, -1, 13, 7932 - 97 * 13, -1, "13 s", "Best 13 s",
                              true},
                    DeathCase{"TimerNoRecord", 3, 12.2f, 500, 13, -1, 13, -1, -1, "13 s", "Best 13 s", false},
                    DeathCase{"HardModeNewRecord", 2, 3, 4, -1, 3, -1, -1, 4, "16%", "Best: level 4", true},
                    DeathCase{"HardModeNoRecord", 2, 3, 4, -1, 4, -1, -1, 4, "16%", "Best: level 4", false},
                    DeathCase{"EasyKeepsNoRecord", 1, 3, 4, -1, -1, -1, -1, -1, "16%", "Level 4", false}),
    [](const testing::TestParamInfo<DeathCase>& i) { return std::string(i.param.name); });

// Two enemies touched in the same physics step make one death: one count, one reload, one
// request for an ad, one overlay.
TEST_F(HeroTest, TwoEnemiesTouchedInOneStepAreOneDeath) {
    // The boxes are centred 0.14 apart and overlap where the hero starts, so both contacts fall
    // into the same step.
    standardScene(
        json::array({node("GENERATION", {{"behaviours", {beh("Gener")}}}),
                     node("ship", {{"tag", "Enemy"}, {"position", {1.4, 0}}, {"colliders", sensorBox(0.5, 0.5)}}),
                     node("spike", {{"tag", "Enemy"}, {"position", {1.5, 0.1}}, {"colliders", sensorBox(0.5, 0.5)}})}));
    frames(2);
    EXPECT_FALSE(engine->find("hero"));
    EXPECT_EQ(storeInt(keys::Death), 1);
    EXPECT_EQ(shows(), 1);
    // Counted over the behaviour list because find would only tell that there is a reload, not
    // that there are two. The list holds base pointers, hence the cast.
    int reloads = 0;
    for (const auto& b : obj("Main Camera").behaviours())
        reloads += dynamic_cast<run::RestartLevel*>(b.get()) != nullptr;
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(countNamed("Puff"), 1) << "one burst";
}

// Until the reload the overlay shows this run's coins only; the run can still be paused (the
// reload waits) and left by its buttons, with the hero gone; in Russian it speaks Russian.
TEST(HeroDeathOverlay, CountsTheRunsCoinsSpeaksThePlayersLanguageAndKeepsTheButtons) {
    for (const char* language : {"English", "Russian"}) {
        SCOPED_TRACE(language);
        RunFixture f;
        // Set before the scene is loaded, so the overlay's texts can be made in this language from
        // the start.
        f.platform.language = language;
        f.store->setInt(keys::gold, 100);
        f.store->setInt(keys::lvl_type, 3);
        // A record this short run cannot beat, so the overlay must quote the stored 40 s and hide
        // "New best!".
        f.store->setInt(keys::timer, 40);
        loadStandardScene(
            f, json::array(
                   {node("GENERATION", {{"behaviours", {beh("Gener")}}}),
                    node("ship", {{"tag", "Enemy"}, {"position", {1.4, 3}}, {"colliders", sensorBox(0.5, 0.5)}})}));
        f.obj("hero").get<run::Control>().speed = 30;  // reaches the ship within a few frames
        f.frames(1);
        // Paid while the hero still lives, on top of the 100 stored: the store's total and the
        // run's own coins now differ, which is what the "+7" below tells apart.
        run::payCoins(*f.engine, 7, f.engine->find("TextGold"));
        f.frames(10);
        ASSERT_FALSE(f.engine->find("hero"));
        const bool ru = std::string(language) == "Russian";
        EXPECT_EQ(overlayPart(f, "death_coins").text().text, "+7") << "the 100 before the run are not its coins";
        EXPECT_EQ(overlayPart(f, "death_best").text().text,
                  ru ? "\u0420\u0435\u043a\u043e\u0440\u0434 40 \u0441" : "Best 40 s");
        EXPECT_FALSE(overlayPart(f, "death_new_best").activeSelf());
        EXPECT_EQ(overlayPart(f, "death_new_best").text().text,
                  ru ? "\u041d\u043e\u0432\u044b\u0439 \u0440\u0435\u043a\u043e\u0440\u0434!" : "New best!");

        f.tapOn("b_pause");
        // 200 frames are about 3.3 s, well over the 2.2 s of the reload, so only the stopped time
        // can hold it back.
        f.frames(200);
        EXPECT_EQ(f.engine->timeScale(), 0);
        EXPECT_TRUE(overlayPart(f, "pause_overlay").activeSelf());
        EXPECT_EQ(f.engine->sceneName(), "run") << "the reload waits while paused";
        // Pressed while paused and after the death: the button has to work with no hero in the
        // scene and must set time going again.
        f.tapOn("b_stop");
        f.frames(1);
        EXPECT_EQ(f.engine->sceneName(), "menu");
        EXPECT_EQ(f.engine->timeScale(), 1);
        EXPECT_EQ(f.storeInt(keys::Death), 1);
    }
}

TEST(HeroPicture, AHeroNumberWithoutAPictureFliesHeroOneAndWritesNothing) {
    // There are two pictures, so 1 and 2 are the numbers that fit; 0, 3 and -4 lie outside on both
    // sides and fall back to the first.
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "hero_a"}, {1, "hero_a"}, {2, "hero_b"}, {3, "hero_a"}, {-4, "hero_a"}};
    for (const auto& [number, picture] : cases) {
        SCOPED_TRACE(number);
        RunFixture f;
        f.load(json::array({camera(), hero(), run_testing::ads()}));
        // Stored after the load and before the first frame, so the frame below is the one that
        // must pick the picture.
        f.store->setInt(keys::CurrentHero, number);
        f.frames(1);
        EXPECT_EQ(f.obj("hero").sprite().picture.picture->name, picture);
        // The trail has to follow the same fallback, or it would show a different hero from the
        // one flying.
        EXPECT_EQ(f.obj("Trail_hero").trail().texture.picture->name, picture);
        // The fallback is for the picture only; the number in the store is not corrected to 1.
        EXPECT_EQ(f.store->entries().size(), 1u) << "only the number set here";
    }
}

TEST_F(HeroTest, TheCameraFollowsTwoUnitsAboveAndTheShakeAlternatesThenRests) {
    standardScene(json::array({node("rig", {{"behaviours", {beh("CameraWay")}}})}));
    // The hero has to climb for this to test following; at speed 0 a camera that never moved could
    // pass.
    control().speed = 3;
    frames(30);
    EXPECT_NEAR(obj("Main Camera").position().y, obj("hero").position().y + 2, 1e-4);
    auto& cam = obj("Main Camera");
    engine->attach<run::Vibration>(cam);
    std::vector<int> angles;
    // 22 frames are about 0.37 s, enough for the 0.3 s shake to end and be removed.
    for (int i = 0; i < 22; ++i) {
        frames(1);
        // Rounded and taken modulo 360, so that an angle a hair under a full turn counts as 0 and
        // not as 360.
        angles.push_back(static_cast<int>(std::lround(cam.localEulerAngles().z)) % 360);
    }
    // 356 is a tilt of -4 degrees, turned on and off from one frame to the next.
    EXPECT_THAT(std::vector<int>(angles.begin(), angles.begin() + 4), testing::ElementsAre(0, 356, 0, 356))
        << "the start tilts and the first tick of the same frame rights it";
    EXPECT_EQ(angles.back(), 0);
    EXPECT_FALSE(cam.find<run::Vibration>()) << "removed after 0.3 s";
    EXPECT_THAT(platform.vibrations, testing::ElementsAre(300)) << "one buzz as long as the shake, at its start";
    // The camera loses what it follows. One frame lets the removal take effect before the height
    // is noted, and the next five must not change it.
    engine->destroy(obj("hero"));
    frames(1);
    const float y = cam.position().y;
    frames(5);
    EXPECT_EQ(cam.position().y, y) << "stays once the hero is gone";
}

}  // namespace
