// The decorations on small scenes: fades and their ends, the blink's holds, the tutorial shown
// once, localised labels, the scale animations (pulse and pop included), the movers and the
// menu's ship spawner.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decorations/Fades.h"
#include "decorations/HowToPlayDemo.h"
#include "decorations/Movers.h"
#include "decorations/Register.h"
#include "decorations/Scales.h"
#include "tests/support/EngineFixture.h"

using engine::Vec3;
using nlohmann::json;

namespace {

constexpr double kDt = 0.25;  // exact in binary, so sums of deltas land on the thresholds exactly

// Each scene gets this camera from scene(). AlphaToLow's test looks it up by the name "Main
// Camera", so the name matters as much as the main flag.
json camera() { return {{"name", "Main Camera"}, {"camera", {{"size", 8}, {"main", true}}}}; }

// Builds an object with one behaviour and a sprite without a picture. The colour has four
// different values, so a test can tell a changed alpha (0.5 at first) from a changed red, green or
// blue.
json withBehaviour(const std::string& name, const std::string& cls, json fields = json::object(),
                   json extra = json::object()) {
    json o = {{"name", name},
              {"sprite", {{"picture", nullptr}, {"color", {0.2, 0.4, 0.6, 0.5}}}},
              {"behaviours", json::array({{{"class", cls}, {"fields", fields}}})}};
    // A key in extra replaces the whole entry of that name and is not merged into it: a "sprite"
    // given here has to bring its own colour, and a "behaviours" entry would drop cls.
    for (auto& [k, v] : extra.items()) o[k] = v;
    return o;
}

// The tests share one pattern: scene() builds and loads a fresh scene, step() runs frames, then
// the objects are read back by name. Stored values outlive a call of scene(), which the tutorial
// test relies on for its second start, while the random numbers begin again from the same seed,
// which the Pulse test relies on.
class DecorationsTest : public testing::Test, public testing_support::EngineFixture {
protected:
    // Takes the objects by value, so adding the camera leaves the caller's list alone. It may be
    // called several times in a test, once for each case; templates are needed just by tests whose
    // behaviours spawn objects.
    void scene(json objects, std::vector<std::pair<std::string, json>> templates = {}) {
        objects.push_back(camera());
        build(decorations::registerBehaviours, {{"menu", {{"objects", objects}}}}, templates);
        engine->loadScene(0);
    }
    void step(int n = 1, double dt = kDt) { frames(n, dt); }
    float alpha(const std::string& name) { return obj(name).sprite().color.a; }
    // Gives null once the behaviour has removed itself, which is how the tests tell a finished
    // effect from one still running. The object itself must still exist, since obj() is
    // dereferenced here.
    template <class T>
    T* behaviour(const std::string& name) {
        return obj(name).find<T>();
    }
};

// --- Fades -------------------------------------------------------------------------------

TEST_F(DecorationsTest, AlphaBgSdwFadesOutOrInOnceAndRemovesItselfOrHoldsForGood) {
    // The fade starts from the field alphas and not from the colour in the scene: the sprite has
    // alpha 0.5, yet alphas 1 shows 1 - 0.25 = 0.75 after the first frame. A limit has to be
    // passed, not just reached, before the behaviour goes, so the last value written lies one
    // frame beyond it, at -0.25 or 1.25.
    struct Case {
        float alphas;
        std::vector<float> alphaPerFrame;  // after each frame of 0.25 s
        bool removed;
    };
    const Case cases[] = {
        {1, {0.75f, 0.5f, 0.25f, 0, -0.25f}, true},
        {0, {0.25f, 0.5f, 0.75f, 1, 1.25f}, true},
        {0.5f, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, false},  // holds: the colour is left as it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("alphas " + std::to_string(c.alphas));
        scene(json::array({withBehaviour("shade", "AlphaBgSdw", {{"alphas", c.alphas}})}));
        for (float expected : c.alphaPerFrame) {
            // Checked before each step, so the behaviour must still be there when the alpha stands
            // at exactly 0 or 1 and may go in the following frame at the earliest.
            ASSERT_NE(behaviour<decorations::AlphaBgSdw>("shade"), nullptr) << "removed too early";
            step();
            EXPECT_FLOAT_EQ(alpha("shade"), expected);
        }
        EXPECT_EQ(behaviour<decorations::AlphaBgSdw>("shade") == nullptr, c.removed);
        // Two more seconds would show a fade that had gone on or started again after its end.
        step(8);
        EXPECT_FLOAT_EQ(alpha("shade"), c.alphaPerFrame.back()) << "the object keeps the last alpha written";
        const auto color = obj("shade").sprite().color;
        EXPECT_FLOAT_EQ(color.r, 0.2f);
        EXPECT_FLOAT_EQ(color.g, 0.4f);
        EXPECT_FLOAT_EQ(color.b, 0.6f);
    }
}

TEST_F(DecorationsTest, AlphaBgSdwAttachedAtRunTimeFadesIn) {
    scene(json::array({{{"name", "bg_sdw"}, {"sprite", {{"picture", nullptr}, {"color", {0, 0, 0, 0.5}}}}}}));
    step();
    // Attached without fields, so the fade runs on the default of alphas, which fades in from 0:
    // three frames give 0.75 whatever the sprite's own 0.5. Two more bring it to 1 and then 1.25,
    // past the limit, and the behaviour is gone.
    engine->attach<decorations::AlphaBgSdw>(obj("bg_sdw"));
    step(3);
    EXPECT_FLOAT_EQ(alpha("bg_sdw"), 0.75f);
    step(2);
    EXPECT_EQ(behaviour<decorations::AlphaBgSdw>("bg_sdw"), nullptr);
}

TEST_F(DecorationsTest, AlphaButtonFadesInHoldsFadesOutAndStaysHidden) {
    scene(json::array({withBehaviour("b", "AlphaButton")}));
    std::vector<float> seen;
    // 38 frames are one full cycle and the next fade in: 3 + 14 + 3 + 14 + 4. The phase is at 1 in
    // frame 4 and passes 4 in frame 17 (4.25), which makes the first 14 held frames. Counting down
    // from 1 it is at 0 in frame 21 and passes -3 in frame 34 (-3.25), which makes the 14 hidden
    // ones.
    for (int i = 0; i < 38; ++i) {
        step();
        seen.push_back(alpha("b"));
    }
    std::vector<float> expected = {0.25f, 0.5f, 0.75f};        // fade in
    expected.insert(expected.end(), 14, 1);                    // held while the phase runs on to past 4
    expected.insert(expected.end(), {0.75f, 0.5f, 0.25f});     // reset to 1, fade out
    expected.insert(expected.end(), 14, 0);                    // hidden while the phase runs down past -3
    expected.insert(expected.end(), {0.25f, 0.5f, 0.75f, 1});  // reset to 0, fade in again
    // Exact comparison of floats works here because the phase moves in quarters, which have no
    // rounding error.
    EXPECT_EQ(seen, expected);
}

TEST_F(DecorationsTest, AlphaButtonJumpsAtItsThresholdsToOneNotToTheThreshold) {
    struct Case {
        float start_time;
        double firstDelta;
    };
    const Case cases[] = {
        {4.5f, kDt},  // past 4 at once: phase 1, counting down, so it fades out first
        {3.9f, 0.3},  // a long frame carries 3.9 to 4.2: reset to 1 in that very frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("start_time " + std::to_string(c.start_time));
        scene(json::array({withBehaviour("b", "AlphaButton", {{"start_time", c.start_time}})}));
        step(1, c.firstDelta);
        EXPECT_FLOAT_EQ(alpha("b"), 1);
        // The second frame tells the two resets apart. From 1 the phase falls to 0.75 and shows at
        // once; from the threshold 4 it would fall to 3.75 and the alpha would still be 1.
        step();
        EXPECT_FLOAT_EQ(alpha("b"), 0.75f);
    }
}

TEST_F(DecorationsTest, AlphaToLowRidesWithTheCameraAndDestroysItsObjectAfterASecond) {
    scene(json::array({withBehaviour("flash", "AlphaToLow", json::object(), {{"position", {1, 2}}})}));
    step();
    EXPECT_EQ(obj("flash").parent(), &obj("Main Camera"));
    // The camera is moved without a step, so the new position can come just from the parent link:
    // 10 from the camera plus the flash's own 2.
    obj("Main Camera").setPosition({0, 10, 0});
    EXPECT_FLOAT_EQ(obj("flash").position().y, 12) << "moves with the camera";
    // With the first frame this makes 1 s. The alpha is then exactly 0 and the object still
    // exists; it takes one more frame to pass the limit and destroy it.
    step(3);
    EXPECT_FLOAT_EQ(alpha("flash"), 0);
    EXPECT_TRUE(engine->find("flash"));
    step();
    EXPECT_FALSE(engine->find("flash"));
}

TEST_F(DecorationsTest, TheTutorialShowsOnTheFirstStartOnlyAndIsGoneAtNineSeconds) {
    // The sprite is replaced to start at alpha 0, since the alpha on screen is one frame behind
    // the fade and the first frame still shows what the scene had.
    scene(json::array({withBehaviour("tutorial", "how_to_play", json::object(),
                                     {{"sprite", {{"picture", nullptr}, {"color", {1, 1, 1, 0}}}}})}));
    step();
    EXPECT_EQ(store->getInt("first"), 1);
    EXPECT_FLOAT_EQ(alpha("tutorial"), 0) << "the alpha shown lags the fade by a frame";
    step();
    // The fade in takes 1.25 s, so the 0.25 s of the first frame give 0.25 / 1.25 = 0.2, shown one
    // frame later.
    EXPECT_FLOAT_EQ(alpha("tutorial"), 0.2f);
    step(5);
    EXPECT_FLOAT_EQ(alpha("tutorial"), 1) << "faded in by 1.25 s";
    step(16);  // 5.75 s
    EXPECT_LT(alpha("tutorial"), 1);
    // The frames add up to 1 + 1 + 5 + 16 + 13 = 36, which is 9 s. The object goes in frame 37,
    // when the timer is past 9.
    step(13);  // 9 s on its own timer, which took in the frame of its start
    EXPECT_FLOAT_EQ(alpha("tutorial"), 0);
    EXPECT_TRUE(engine->find("tutorial"));
    step();
    EXPECT_FALSE(engine->find("tutorial")) << "gone 9 s after its start";

    // The next start of the menu on this device.
    scene(json::array({withBehaviour("tutorial", "how_to_play")}));
    step();
    EXPECT_FALSE(engine->find("tutorial")) << "destroyed in its first frame";
}

// The tutorial's moving picture: the current hero's own picture, a leap from wall to wall at
// every tap of the finger, and everything under the overlay fading with it.
TEST_F(DecorationsTest, TheTutorialShowsTheCurrentHeroLeapingAtEachTapAndFadesAsOne) {
    const json dot = {{"shapes", json::array({{{"type", "circle"}}})}};
    const json pictures = {{"hero_1", dot}, {"hero_2", dot}, {"hero_3", dot}, {"card", dot}};
    // Builds the overlay anew for the given hero. It does not use scene(), because it needs
    // pictures and a new store: with "first" left over from the run before, how_to_play would
    // destroy the overlay in its first frame. The hero number is stored before the scene loads, so
    // the demo finds it at its start.
    auto tutorial = [&](int currentHero) {
        json hero = {{"name", "tutorial_hero"},
                     {"position", {-3, -1}},
                     {"sprite", {{"picture", "hero_1"}, {"color", {1, 1, 1, 1}}}}};
        json finger = {{"name", "tutorial_finger"}, {"position", {0, -2}}, {"sprite", {{"picture", "card"}}}};
        json ripple = {{"name", "tutorial_ripple"}, {"sprite", {{"picture", "card"}, {"color", {1, 1, 1, 0.8}}}}};
        json hint = {{"name", "hint"}, {"text", {{"text", "Tap"}, {"color", {1, 1, 1, 0.5}}}}};
        // Two behaviours share the overlay: how_to_play fades the overlay's own sprite, and
        // HowToPlayDemo moves the children and gives them the overlay's alpha. The children are
        // found by their names, and their positions are relative to the overlay.
        json overlay = {
            {"name", "tutorial"},
            {"sprite", {{"picture", "card"}, {"color", {1, 1, 1, 0}}}},
            {"behaviours", json::array({{{"class", "how_to_play"}},
                                        {{"class", "HowToPlayDemo"},
                                         {"fields", {{"heroes", {"hero_1", "hero_2", "hero_3"}}, {"wallX", 3}}}}})},
            {"children", json::array({hero, finger, ripple, hint})}};
        engine.reset();
        library.reset();
        registry = engine::Registry{};
        store = engine::makeMemoryStore();
        store->setInt("CurrentHero", currentHero);
        build(decorations::registerBehaviours, {{"menu", {{"objects", json::array({camera(), overlay})}}}}, {},
              pictures);
        engine->loadScene(0);
        step();  // 0.25 s: the first leap is under way, the overlay still invisible
    };
    // The picture follows "CurrentHero"; before the menu's first start (0), or for a hero the
    // list does not have, the scene's own picture stays.
    for (const auto& [current, shown] :
         std::vector<std::pair<int, const char*>>{{3, "hero_3"}, {2, "hero_2"}, {0, "hero_1"}, {9, "hero_1"}}) {
        tutorial(current);
        // Compares addresses, because all four pictures are the same dot and their contents could
        // not tell them apart. The hero number counts from 1, so 3 picks the third entry of
        // heroes.
        EXPECT_EQ(obj("tutorial_hero").sprite().picture.picture, &library->assets().pictures.at(shown)) << current;
    }

    tutorial(2);
    const Vec3 hero = obj("tutorial_hero").localPosition();
    EXPECT_GT(hero.x, -3);
    EXPECT_LT(hero.x, 3);
    EXPECT_GT(hero.y, -1) << "the leap rises on its way across";
    EXPECT_LT(obj("tutorial_finger").localPosition().y, -2) << "the finger is down at the tap";
    // The hero has alpha 1 and the ripple 0.8 in the scene, but both are multiplied by the
    // overlay's alpha, which is still 0 in this frame.
    for (const char* part : {"tutorial_hero", "tutorial_ripple"}) EXPECT_EQ(alpha(part), 0) << part;
    EXPECT_EQ(obj("hint").text().color.a, 0);
    // The leap ends exactly on the wall, at x = wallX and back at the starting height of -1, so
    // the next one begins from a clean position.
    step(2);  // 0.75 s: landed at the other wall, the finger up again
    EXPECT_FLOAT_EQ(obj("tutorial_hero").localPosition().x, 3);
    EXPECT_FLOAT_EQ(obj("tutorial_hero").localPosition().y, -1);
    EXPECT_FLOAT_EQ(obj("tutorial_finger").localPosition().y, -2);
    step(6);  // 2.25 s: the second tap sent it back; the overlay is fully shown
    EXPECT_FLOAT_EQ(obj("tutorial_hero").localPosition().x, -3);
    EXPECT_FLOAT_EQ(alpha("tutorial"), 1);
    EXPECT_FLOAT_EQ(alpha("tutorial_hero"), 1);
    EXPECT_FLOAT_EQ(obj("hint").text().color.a, 0.5f) << "its own alpha times the overlay's";
    // The overlay is at full alpha by now, so this 0 is the ripple's own and does not come from
    // the overlay.
    EXPECT_EQ(alpha("tutorial_ripple"), 0) << "the ripple of the last tap has faded";
}

TEST_F(DecorationsTest, TranslateShowsRussianOnlyOnARussianSystem) {
    // Ukrainian and Unknown are here to show that English is the fallback for whatever is not
    // exactly "Russian".
    const std::pair<const char*, const char*> cases[] = {
        {"Russian", "Играть"}, {"English", "Play"}, {"Ukrainian", "Play"}, {"Unknown", "Play"}};
    for (const auto& [language, shown] : cases) {
        SCOPED_TRACE(language);
        platform.language = language;
        // The language is set before the scene is built, so that the label finds it in its first
        // frame. The "?" must be replaced in both languages.
        scene(json::array({{{"name", "label"},
                            {"text", {{"text", "?"}}},
                            {"behaviours", json::array({{{"class", "Translate"},
                                                         {"fields", {{"Rus", "Играть"}, {"Eng", "Play"}}}}})}}}));
        step();
        EXPECT_EQ(obj("label").text().text, shown);
    }
}

// --- Scales ------------------------------------------------------------------------------

TEST_F(DecorationsTest, ScaleAllWaitsThenGrowsUniformlyToItsOwnSizeAndRemovesItself) {
    // The scale starts at 0.001 and grows by speed times delta, 2 * 0.25 = 0.5 a frame. The goal
    // is the object's X scale for all three axes, so a scale of (1.5, 0.5, 1) ends as 1.5
    // throughout; the last frame would reach 1.501 and is cut to 1.5. A start_time of 0.5 uses up
    // two whole frames before the growth. With speed 0 it stays at 0.001 and the behaviour stays
    // too.
    struct Case {
        float speed, start_time;
        std::vector<float> scalePerFrame;
        bool removed;
    };
    const Case cases[] = {
        {2, 0.5f, {0.001f, 0.001f, 0.501f, 1.001f, 1.5f}, true},
        {2, 0, {0.501f, 1.001f, 1.5f}, true},  // grows in the first frame in which time passes
        {0, 0, {0.001f, 0.001f, 0.001f, 0.001f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + " start_time " + std::to_string(c.start_time));
        scene(json::array({withBehaviour("pop", "ScaleAll", {{"speed", c.speed}, {"start_time", c.start_time}},
                                         {{"scale", {1.5, 0.5, 1}}})}));
        for (float expected : c.scalePerFrame) {
            step();
            const Vec3 s = obj("pop").localScale();
            EXPECT_FLOAT_EQ(s.x, expected);
            EXPECT_FLOAT_EQ(s.y, expected);
            EXPECT_FLOAT_EQ(s.z, expected);
        }
        EXPECT_EQ(behaviour<decorations::ScaleAll>("pop") == nullptr, c.removed);
    }
}

TEST_F(DecorationsTest, ScaleZButtonBreathesBetweenItsBoundsAfterARandomDelay) {
    // A size of 0 stands for the default; other sizes are percentages, so 200 gives a fraction of
    // 2 and bounds of 1 - 2 = -1 and 1 + 2 = 3. The scale changes by 0.2 a second. With the base X
    // scale of 2 the first case swings between 1.9 and 2.1; the second needs (6 - 2) / 0.2 = 20 s
    // to reach its top, and the rest of the 30 s is too short to reach the lower bound.
    struct Case {
        float size;
        float low, high;  // the bounds as shares of the base X scale
        int turns;        // changes of direction in 30 s
    };
    const Case cases[] = {
        {0, 0.95f, 1.05f, 28},  // the default 5 %: a full swing of 0.2 takes a second
        {200, -1, 3, 1},        // fraction 2: it turns once at the top and then shrinks steadily
    };
    // The most the scale can move in one frame. The bounds below allow twice this, as a turn comes
    // after the bound has been passed.
    const float step1 = 0.2f / 60;
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        scene(json::array({withBehaviour("button", "ScaleZButton", {{"size", c.size}}, {{"scale", {2, 1, 1}}})}));
        int turns = 0;
        // 0 means that no movement has been seen yet, so the first move after the delay is not
        // counted as a turn.
        int direction = 0;
        float last = 2;
        float lowest = 2, highest = 2;
        for (int i = 0; i < 30 * 60; ++i) {
            step(1, 1.0 / 60.0);
            const Vec3 s = obj("button").localScale();
            // Frames without a change of X, such as those of the delay, are skipped. The Y scale
            // starts at 1 against 2 for X, so the two can be compared just from the first move on.
            if (s.x != last) {
                const int d = s.x > last ? 1 : -1;
                if (direction != 0 && d != direction) ++turns;
                direction = d;
                EXPECT_EQ(s.y, s.x) << "the other axes follow X";
            }
            last = s.x;
            lowest = std::min(lowest, s.x);
            highest = std::max(highest, s.x);
        }
        EXPECT_GE(lowest, 2 * c.low - 2 * step1);
        EXPECT_LE(highest, 2 * c.high + 2 * step1);
        // The random delay shifts the start of the swing, so the count may be off by one either
        // way.
        EXPECT_GE(turns, c.turns - 1);
        EXPECT_LE(turns, c.turns + 1);
    }
}

TEST_F(DecorationsTest, PulseSwingsAboutItsOwnScaleStandsStillWhilePausedAndDrawsNoRandomNumber) {
    // Unlike ScaleZButton, which makes the axes equal, Pulse multiplies each axis by the same
    // factor: 2 and 1 become 2.4 and 1.2 at the top.
    scene(json::array({withBehaviour("warning", "Pulse", {{"amount", 0.2}, {"period", 1}}, {{"scale", {2, 1, 1}}})}));
    // A quarter period per frame: top, middle, bottom, middle.
    for (float f : {1.2f, 1.0f, 0.8f, 1.0f}) {
        step();
        const Vec3 s = obj("warning").localScale();
        EXPECT_NEAR(s.x, 2 * f, 1e-5);
        EXPECT_NEAR(s.y, f, 1e-5);
    }
    step();
    // Frames with a delta of 0 are what a paused game gives. The phase must not move in them, so
    // the scale stays at 2 * 1.2 = 2.4.
    step(3, 0);
    EXPECT_NEAR(obj("warning").localScale().x, 2.4, 1e-5) << "paused at the top";
    const float drawn = engine->randomFloat(0, 1);
    scene(json::array({json{{"name", "warning"}}}));
    // As many frames as the scene with Pulse ran (4 + 1 + 3), so the two draws differ just by the
    // behaviour's presence.
    step(8);
    EXPECT_EQ(engine->randomFloat(0, 1), drawn) << "the same seed gives the same draws with or without it";
}

TEST_F(DecorationsTest, PopOnChangePopsALabelWhenItsTextChangesAndSettlesBack) {
    json counter = withBehaviour("coins", "PopOnChange", {{"size", 0.5}, {"time", 0.5}}, {{"scale", {1, 1, 1}}});
    counter["text"] = {{"text", "5"}};
    scene(json::array({counter}));
    step(2);
    EXPECT_FLOAT_EQ(obj("coins").localScale().x, 1) << "the first text is no change";
    obj("coins").text().text = "10";
    // Half of the 0.5 s has passed in the first frame, so half of the extra size is left: 1 + 0.5
    // / 2 = 1.25. The second frame ends the pop at exactly 1, and the third shows that the same
    // text does not start another.
    for (float s : {1.25f, 1.0f, 1.0f}) {
        step();
        EXPECT_FLOAT_EQ(obj("coins").localScale().x, s);
        EXPECT_FLOAT_EQ(obj("coins").localScale().y, s);
    }
}

// --- Movers ------------------------------------------------------------------------------

TEST_F(DecorationsTest, MovementABGlidesToItsEndPointTurnsBackShortOfItAndLogsItsFactor) {
    scene(json::array({{{"name", "glider"},
                        {"position", {0, 0}},
                        {"behaviours", json::array({{{"class", "MovementAB"}, {"fields", {{"speed", 1}}}}})},
                        {"children", json::array({{{"name", "EndPoint"}, {"position", {4, 0}}}})}}}));
    // The first frame reads the end point, removes its marker and begins the leg. At speed 1 the 4
    // units take 4 s, or 16 frames, counted from here.
    step();
    EXPECT_EQ(obj("glider").children().size(), 0u) << "the marker is gone";
    step(8);  // 2 s after the leg began: half way
    EXPECT_FLOAT_EQ(obj("glider").position().x, 2);
    EXPECT_EQ(platform.logLines.back(), "0.5");
    step(8);  // t = 1 > 0.99: at the end, the next leg begins
    EXPECT_FLOAT_EQ(obj("glider").position().x, 4);
    // One second into the way back, 4 - 1 = 3: the return leg starts in the frame that ended the
    // first one, without a pause.
    step(4);
    EXPECT_FLOAT_EQ(obj("glider").position().x, 3) << "on its way back";
}

TEST_F(DecorationsTest, AMoverThatCannotGlideStaysWhereItIs) {
    struct Case {
        const char* name;
        json children;
        float speed;
    };
    // In the last two cases a leg has no usable length or duration, and dividing by it would give
    // infinity or nan. The marker at (0, 0) is relative to its parent at (1, 2), so it lies right
    // on the start point.
    const Case cases[] = {
        {"no end point", json::array(), 1},
        {"end point on the start point", json::array({{{"name", "EndPoint"}, {"position", {0, 0}}}}), 1},
        {"speed 0", json::array({{{"name", "EndPoint"}, {"position", {4, 0}}}}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene(json::array({{{"name", "glider"},
                            {"position", {1, 2}},
                            {"behaviours", json::array({{{"class", "MovementAB"}, {"fields", {{"speed", c.speed}}}}})},
                            {"children", c.children}}}));
        step(40);
        const Vec3 p = obj("glider").position();
        // Exact comparison also catches a nan, which is equal to nothing.
        EXPECT_EQ(p.x, 1);
        EXPECT_EQ(p.y, 2);
        EXPECT_EQ(p.z, 0);
        for (const auto& line : platform.logLines) EXPECT_EQ(line.find("nan"), std::string::npos) << line;
        // The log lines outlive a rebuilt scene, so they are cleared for the next case to be
        // judged on its own.
        platform.logLines.clear();
    }
}

TEST_F(DecorationsTest, RotateZSpinsAndThePingpongSwingsAboutZero) {
    struct Case {
        const char* cls;
        float startAngle;
        float speed;
    };
    const Case cases[] = {{"RotateZ_pingpong", 0, 0}, {"RotateZ_pingpong", 200, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " from " + std::to_string(c.startAngle));
        scene(json::array({withBehaviour("swing", c.cls, {{"speed", c.speed}}, {{"rotation", c.startAngle}})}));
        // A speed of 0 stands for 20 degrees a second here, while RotateZ below takes it as 100.
        // For the start at 200 degrees and speed 60 the object turns 1 degree a frame, so 160
        // frames and 2 spare ones bring it past 360 before the swing is measured.
        const float speed = c.speed == 0 ? 20 : c.speed;
        // From 200 degrees it first turns on, the positive way, until it passes 360.
        if (c.startAngle > 0) step(static_cast<int>(std::ceil((360 - c.startAngle) / (speed / 60))) + 2, 1.0 / 60.0);
        for (int i = 0; i < 1200; ++i) {
            step(1, 1.0 / 60.0);
            const float z = obj("swing").eulerAngles().z;
            // Folds the angle to the range about zero, so that 350 counts as -10 and both sides of
            // the swing can be held to one limit.
            const float signedZ = z > 180 ? z - 360 : z;
            // The swing turns back at 15 degrees, but may go beyond by one frame's rotation before
            // it does; the 0.01 covers rounding.
            EXPECT_LE(std::abs(signedZ), 15 + speed / 60 + 0.01f) << "frame " << i;
        }
    }
    scene(json::array({withBehaviour("spin", "RotateZ")}));
    step(1, kDt);
    EXPECT_FLOAT_EQ(obj("spin").eulerAngles().z, 25) << "0 means 100 degrees per second";
}

TEST_F(DecorationsTest, RandomTrailJittersAlongItsOwnRightAxisAroundItsParent) {
    scene(json::array({{{"name", "hero"},
                        {"position", {3, 4}},
                        {"rotation", 90},
                        {"children", json::array({{{"name", "trail"},
                                                   {"behaviours", json::array({{{"class", "RandomTrail"}}})}}})}}}));
    // Both start outside the possible range on the wrong side, so the first sample replaces them.
    // At the end they differ just if two samples did.
    float lowest = 1, highest = -1;
    for (int i = 0; i < 50; ++i) {
        step();
        // The jitter shows in the local X alone. In the world it is a movement in Y, as the
        // parent's 90 degrees turn the right axis upwards, which is why the world X must stay at
        // the parent's 3.
        const Vec3 local = obj("trail").localPosition();
        EXPECT_LE(std::abs(local.x), 0.1f + 1e-5f);
        EXPECT_NEAR(local.y, 0, 1e-5);
        EXPECT_NEAR(obj("trail").position().x, 3, 1e-5) << "the parent is turned: its right axis points up";
        lowest = std::min(lowest, local.x);
        highest = std::max(highest, local.x);
    }
    EXPECT_LT(lowest, highest) << "it jitters";
}

TEST_F(DecorationsTest, AShipDriftsAgainstTheSignOfItsXScaleUnderEachOfItsThreeNames) {
    for (const char* cls : {"ShipMove", "GetLanguageSys", "new2 - копия - копия - копия"}) {
        for (float xScale : {1.0f, -1.0f}) {
            SCOPED_TRACE(std::string(cls) + " x scale " + std::to_string(xScale));
            scene(json::array({withBehaviour("ship", cls, json::object(), {{"scale", {xScale, 1}}})}));
            // The class reports the name it was created under, not one common name for the three.
            EXPECT_EQ(obj("ship").behaviours().front()->classInfo().name, cls);
            // The speed is 3 units a second, downwards for a positive X scale and upwards for a
            // negative one.
            step(4);  // 1 s
            EXPECT_FLOAT_EQ(obj("ship").position().y, xScale > 0 ? -3 : 3);
            // Sixteen frames make exactly 4 s, at which the ship still exists; it goes in the next
            // frame.
            step(12);
            EXPECT_TRUE(engine->find("ship"));
            step();
            EXPECT_FALSE(engine->find("ship")) << "gone 4 s after its start";
        }
    }
}

TEST_F(DecorationsTest, TheMenuSendsShipPairsThatRideOnTheMenusAndNeverPileUp) {
    // The templates carry no behaviour, so the ShipMove found on the ships below was attached by
    // the spawner.
    auto ship = [](const char* name, float x) {
        return json{{"name", name}, {"position", {x, 0}}, {"rotation", 90}, {"sprite", {{"picture", nullptr}}}};
    };
    scene(json::array(
              {{{"name", "menus"}, {"position", {0, 0}}},
               {{"name", "spawner"},
                {"behaviours", json::array({{{"class", "ShipGenerationMenu"},
                                             {"fields", {{"ship_up", "ShipUp"}, {"ship_down", "ShipDown"}}}}})}}}),
          {{"ShipUp", ship("ShipUp", -6)}, {"ShipDown", ship("ShipDown", 6)}});
    auto shipsOnMenus = [&] {
        std::size_t n = 0;
        for (const auto& c : obj("menus").children()) {
            EXPECT_NE(c->find<decorations::ShipMove>(), nullptr);
            ++n;
        }
        return n;
    };
    step(1, 1.0 / 60.0);
    EXPECT_EQ(shipsOnMenus(), 2u) << "the first pair leaves at once";
    std::size_t most = 0;
    // 20 s are five lifetimes of a ship, long enough for the number to level off. At a pair every
    // 10 frames, 240 frames hold 24 pairs or 48 ships; at 9 frames it would be about 53. The
    // limits leave room for both, and a ship that failed to go would soon break the upper one.
    for (int i = 0; i < 20 * 60; ++i) {
        step(1, 1.0 / 60.0);
        most = std::max(most, shipsOnMenus());
    }
    // A pair every 0.15 s or so (the timer turns at the first frame below 0), each ship living 4 s.
    EXPECT_GE(most, 44u);
    EXPECT_LE(most, 56u);
    // The reference is good as long as no frame runs, since a step could destroy this ship. The
    // position is therefore read right after the move, and shows the parent's shift of -10 alone.
    engine::SceneObject& aShip = *obj("menus").children().front();
    const float x = aShip.position().x;
    obj("menus").setPosition({-10, 0, 0});
    EXPECT_FLOAT_EQ(aShip.position().x, x - 10) << "the ships slide with the panels";
}

}  // namespace
