// The track elements' behaviours: each watches its line and acts once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run/Control.h"
#include "run/TrackElements.h"
#include "tests/support/run_fixture.h"

using namespace run_testing;

namespace {

// The camera stands at y = 2; lines are relative to it. The hero stands at y = 0.
struct TrackFixture : RunFixture {
    // The caller's objects are taken by value and get the camera, hero and ads added, so a test
    // lists just the elements it is about. Spark, Red and Blue are not among these objects: they
    // are handed over by name for the behaviours to spawn, so a count of Spark starts at 0. The
    // fixed default seed makes the random draws the same on every run.
    void start(json objects, std::uint32_t seed = 1) {
        objects.push_back(camera());
        objects.push_back(hero());
        objects.push_back(run_testing::ads());
        load(objects,
             {{"Spark", node("Spark", {{"behaviours", {beh("MovementDown", {{"speed", 1}, {"destr_time", 0.3}})}}})},
              {"Red", node("Red", {{"tag", "Enemy"}})},
              {"Blue", node("Blue", {{"tag", "Enemy"}})}},
             seed);
    }
    void cameraTo(float y) { obj("Main Camera").setPosition({0, y, -10}); }
};

TEST(GeneratorOnLineTest, FiresOnceWhenItsElementIsBelowTheCameraLessFifteen) {
    TrackFixture f;
    // The camera at 2 less 15 puts the line at -13, which is exactly where the element stands, so
    // these frames test the boundary itself.
    f.start(json::array({node("GENERATION", {{"behaviours", {beh("ColorRecorder")}}}),
                         node("element", {{"position", {0, -13}}, {"behaviours", {beh("GeneratorOnLine")}}})}));
    f.frames(3);
    EXPECT_TRUE(f.engine->find("element")) << "exactly on the line: not below it";
    EXPECT_EQ(f.obj("GENERATION").get<ColorRecorder>().generates, 0);
    // A camera at 2.001 lifts the line to -12.999, just enough to leave the element at -13 below
    // it.
    f.cameraTo(2.001f);
    f.frames(1);
    EXPECT_FALSE(f.engine->find("element"));
    f.frames(3);
    EXPECT_EQ(f.obj("GENERATION").get<ColorRecorder>().generates, 1);
}

TEST(GeneratorOnLineTest, WithoutTheGeneratorItKeepsItsElementAndTriesAgain) {
    TrackFixture f;
    // At -20 the element is far below the line at -13 from the first frame on; what is missing is
    // a GENERATION object to receive the call.
    f.start(json::array({node("element", {{"position", {0, -20}}, {"behaviours", {beh("GeneratorOnLine")}}})}));
    f.frames(5);
    EXPECT_TRUE(f.engine->find("element"));
}

TEST(GoldLineTest, AboutOneShipInFourTurnsDeadlyOnceItsLineIsPassed) {
    json objects = json::array();
    for (int i = 0; i < 400; ++i) {
        const std::string n = "e" + std::to_string(i);
        // The camera's line + 2 is at 4 to begin with, so ships at 4.5 have not been passed. Each
        // behaviour names the ship under its own parent, such as e7/ship, so that one draw cannot
        // recolour another element's ship.
        objects.push_back(
            node(n, {{"position", {0, 4.5}},
                     {"behaviours", {beh("GoldLine", {{"Ship", n + "/ship"}, {"GoldParticle", "Spark"}})}},
                     {"children", {node("ship", {{"tag", "Gold"}, {"sprite", {{"picture", "thing"}}}})}}}));
    }
    TrackFixture f;
    f.start(objects);
    f.frames(2);
    EXPECT_EQ(f.countNamed("Spark"), 0) << "above the camera's line + 2";
    // This moves the line to 4.6, above all the ships at once, and the single frame after it holds
    // the draws of all 400.
    f.cameraTo(2.6f);
    f.frames(1);
    int deadly = 0;
    for (int i = 0; i < 400; ++i) {
        auto& e = f.obj("e" + std::to_string(i));
        auto& ship = *e.child("ship");
        EXPECT_FALSE(e.find<run::GoldLine>()) << "removed after its one draw";
        if (ship.compareTag("Enemy")) {
            ++deadly;
            EXPECT_EQ(ship.sprite().color, (engine::Color{180, 0, 200, 1}));
        } else {
            EXPECT_EQ(ship.tag(), "Gold");
        }
    }
    // One in four of 400 is 100 on average with a spread of about 9, so the bounds lie more than
    // three spreads away on both sides.
    EXPECT_GT(deadly, 70);
    EXPECT_LT(deadly, 130);
    EXPECT_EQ(f.countNamed("Spark"), deadly);
    f.cameraTo(-5);
    f.frames(1);
    EXPECT_EQ(f.countNamed("Spark"), deadly) << "no second draw";
}

TEST(BlackShipTest, BecomesOneOfTheFirstTenShipsMirroredLikeItselfShortlyBeforeTheHero) {
    json ships = json::array();
    // Entries 0 to 4 are Red and 5 to 9 are Blue, so a draw among the first ten leaves one of two
    // names to look for.
    for (int i = 0; i < 10; ++i) ships.push_back(i < 5 ? "Red" : "Blue");
    ships.push_back("Spark");  // the eleventh is never chosen
    TrackFixture f;
    f.start(json::array({node(
        "black",
        {{"position", {1, 6.4}},
         {"scale", {-1, 1}},
         {"sprite", {{"picture", "thing"}}},
         {"behaviours", {beh("BlackShip", {{"ship_sprite", "black"}, {"ships", ships}, {"effect", "Spark"}})}}})}));
    f.frames(3);
    EXPECT_TRUE(f.engine->find("black"));
    f.obj("black").setPosition({1, 6.2f, 0});
    f.frames(1);
    EXPECT_FALSE(f.engine->find("black"));
    // Spark is both the effect and the eleventh ship, so choosing that entry would make this count
    // 2.
    EXPECT_EQ(f.countNamed("Spark"), 1) << "the effect, not a ship";
    engine::Ref ship = f.engine->find("Red") ? f.engine->find("Red") : f.engine->find("Blue");
    ASSERT_TRUE(ship);
    EXPECT_FLOAT_EQ(ship->position().x, 1);
    EXPECT_FLOAT_EQ(ship->localScale().x, -1);
}

TEST(BonusShipTest, AboutOneShipInOneHundredFiftyBecomesHarmless) {
    json objects = json::array();
    for (int i = 0; i < 3000; ++i) {
        const std::string n = "s" + std::to_string(i);
        objects.push_back(node(n, {{"tag", "Enemy"}, {"behaviours", {beh("BonusShip", {{"ship_sprite", n}})}}}));
    }
    TrackFixture f;
    f.start(objects);
    f.frames(1);
    int bonus = 0;
    // compareTag adds 1 for each match. 3000 ships at one in 150 give about 20, and the bounds
    // accept 9 to 34.
    for (int i = 0; i < 3000; ++i) bonus += f.obj("s" + std::to_string(i)).compareTag("Bonus");
    EXPECT_GT(bonus, 8);
    EXPECT_LT(bonus, 35);
}

TEST(GreenShipDestroyTest, ShrinksFasterAndFasterOnceBelowTheCameraAndOnlyOnceMoreWhilePaused) {
    TrackFixture f;
    f.start(json::array({node("green", {{"position", {1, 2.5}}, {"behaviours", {beh("GreenShipDestroy")}}})}));
    f.frames(2);
    EXPECT_FALSE(f.obj("green").find<run::ScaleWidthToMin>());
    f.obj("green").setPosition({1, 1.9f, 0});
    // With time stopped the behaviours still run, but a shrinker has no elapsed time to work with.
    // If one were added on each frame, 30 would be waiting here and would all act together on
    // resuming.
    f.engine->setTimeScale(0);
    f.frames(30);
    int shrinkers = 0;
    // The behaviours are counted one by one because find only tells whether there is a shrinker,
    // not how many.
    for (const auto& b : f.obj("green").behaviours())
        shrinkers += dynamic_cast<run::ScaleWidthToMin*>(b.get()) != nullptr;
    EXPECT_EQ(shrinkers, 1) << "a paused frame moves nothing: one shrinker is enough";
    EXPECT_FLOAT_EQ(f.obj("green").localScale().x, 1);
    f.engine->setTimeScale(1);
    int frames = 0;
    // The limit of 60 frames ends the loop even if the ship never goes; the check after it then
    // fails instead of the test hanging.
    while (f.engine->find("green") && frames < 60) {
        f.frames(1);
        ++frames;
    }
    EXPECT_FALSE(f.engine->find("green"));
    EXPECT_LE(frames, 12) << "the shrinkers add up: gone in about 0.16 s";
}

TEST(RedShipSwitchTest, JumpsToTheMirrorPlaceOnceWithItsSparkWhereItWas) {
    TrackFixture f;
    f.start(json::array(
        {node("switch", {{"position", {0, 2.5}},
                         {"behaviours", {beh("RedShipSwitch", {{"ship", "switch/red"}, {"particl", "Spark"}})}},
                         {"children", {node("red", {{"position", {1.25, 0}}})}}})}));
    f.frames(2);
    EXPECT_FLOAT_EQ(f.obj("red").position().x, 1.25f);
    // The camera's height of 2 is the line here: 2.5 was above it and 1.99 is just below.
    f.obj("switch").setPosition({0, 1.99f, 0});
    f.frames(1);
    EXPECT_FLOAT_EQ(f.obj("red").position().x, -1.25f);
    EXPECT_FALSE(f.obj("switch").find<run::RedShipSwitch>());
    ASSERT_EQ(f.countNamed("Spark"), 1);
    EXPECT_FLOAT_EQ(f.engine->find("Spark")->position().x, 1.25f) << "spawned before the flip";
    // A flip on each of these frames would be five more, an odd number, and would bring the ship
    // back to 1.25.
    f.frames(5);
    EXPECT_FLOAT_EQ(f.obj("red").position().x, -1.25f);
}

TEST(ScaleWidthToMinTest, ShrinksFromTwoAndIsRemovedOnTheFirstFrameThatBeginsBelowZero) {
    TrackFixture f;
    f.start(json::array({node(
        "icon", {{"scale", {2, 2, 2}},
                 {"behaviours", {beh("ScaleWidthToMin", {{"translate", {1, 0, 0}}, {"speed_translate", 3}})}}})}));
    // At 60 frames a second the width loses 0.025 a frame. After 80 frames it is about zero but
    // not below, the 81st takes it under, and the 82nd begins below zero and removes the icon.
    int frames = 0;
    while (f.engine->find("icon") && frames < 200) {
        f.frames(1);
        ++frames;
    }
    EXPECT_EQ(frames, 82) << "2 / 1.5 per second is 80 frames to zero; the next begins below it";
}

}  // namespace
