// The laser sequence: how many warnings and lasers a level gets, their sides and timing,
// "Dodge", the background fade, the streaks, and the level-up that ends it, once.
#include <cmath>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/Keys.h"
#include "run/Gener.h"
#include "run/LaserGeneration.h"
#include "tests/support/run_fixture.h"

using namespace run_testing;

namespace {

struct LaserFixture : RunFixture {
    // A run at `level` whose sequence starts at once; warnings and lasers are plain markers.
    void start(int level, bool withHero = true, std::uint32_t seed = 1) {
        store->setInt(keys::lvl_type, 1);
        store->setInt(keys::lvl_cur, level);
        std::vector<std::pair<std::string, json>> templates = {
            {"Warn", node("Warn")},
            {"Beam", node("Beam")},
            {"Streak", node("Streak", {{"behaviours", {beh("MovementDown", {{"destr_time", 1}})}}})},
            {"E0", node("E0")},
            {"Seq",
             node("Seq",
                  {{"behaviours",
                    {beh("LaserGeneration", {{"laser", "Beam"}, {"attention", "Warn"}, {"SpeedTrail", "Streak"}})}}})}};
        // The side markers are at x = -1 and 1, so a warning's x tells its side, and their y = 3
        // is the height the lasers are measured from.
        json objects = json::array(
            {camera({beh("ColorRecorder")}), run_testing::ads(), node("Top"),
             node("left_side", {{"position", {-1, 3}}}), node("right_side", {{"position", {1, 3}}}),
             node("lvl_progress", {{"text", {{"text", ""}}}}),
             node("GENERATION",
                  {{"behaviours",
                    {beh("Gener", {{"Elements", {"E0"}}, {"LastElement", "Top"}, {"LaserGen", "Seq"}})}}})});
        if (withHero) objects.push_back(hero());
        load(objects, templates, seed);
        // Has to come after load, because the generator sets its own clock on creation.
        gen().timerLvl = 1e6f;  // the level is over: the sequence comes in the first frame
    }
    run::Gener& gen() { return obj("GENERATION").get<run::Gener>(); }
    // Runs frames until the sequence is gone, recording when each warning and laser appeared.
    struct Event {
        double time;
        std::string what;
        float x, y;
    };
    std::vector<Event> run(int maxFrames) {
        std::vector<Event> events;
        // Objects are told apart by address, so each marker is recorded once, in the frame it
        // first appears.
        std::set<engine::SceneObject*> seen;
        for (int f = 0; f < maxFrames; ++f) {
            frames(1);
            engine->forEachObject([&](engine::SceneObject& o) {
                if ((o.name() == "Warn" || o.name() == "Beam") && seen.insert(&o).second)
                    events.push_back({engine->gameTime(), o.name(), o.position().x, o.position().y});
            });
            // The sequence needs a moment to come into being, so the first three frames do not
            // take its absence for its end.
            if (f > 2 && countNamed("Seq") == 0) break;
        }
        return events;
    }
};

TEST(LaserCount, GrowsWithTheLevelUpToSeven) {
    // One laser at levels 1 and 2, then more in uneven steps, and seven from level 15 on, with 500
    // and 999 under the same cap.
    const std::vector<std::pair<int, int>> cases = {{1, 1},  {2, 1},  {3, 2},  {4, 2},   {5, 3},
                                                    {7, 3},  {8, 4},  {10, 5}, {12, 5},  {13, 6},
                                                    {14, 6}, {15, 7}, {30, 7}, {500, 7}, {999, 7}};
    for (const auto& [level, n] : cases) {
        SCOPED_TRACE(level);
        LaserFixture f;
        f.start(level);
        // Two frames are enough for massiv to hold one entry for each laser to come, long before
        // the first warning at about 4.5 s; nokiller already holds the generator to the filler.
        f.frames(2);
        ASSERT_EQ(f.countNamed("Seq"), 1);
        auto& seq = f.engine->find("Seq")->get<run::LaserGeneration>();
        EXPECT_EQ(seq.massiv.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(seq.count, 0);
        EXPECT_TRUE(f.gen().nokiller);
    }
}

TEST(LaserSequence, LasersFollowTheWarningsSideBySideInTimeAndRaiseTheLevelOnce) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        LaserFixture f;
        f.start(15, true, seed);
        f.frames(1);
        const double begun = f.engine->gameTime();
        // For level 15 the first warning comes at 4.5 s, the seventh 6 * 0.77 s later at 9.1, the
        // first laser at 10.7, the seventh at 15.3 and the end at 18.6, so 30 s leave room.
        const auto events = f.run(60 * 30);
        std::vector<const LaserFixture::Event*> warnings, lasers;
        for (const auto& e : events) (e.what == "Warn" ? warnings : lasers).push_back(&e);
        ASSERT_EQ(warnings.size(), 7u);
        ASSERT_EQ(lasers.size(), 7u);
        EXPECT_NEAR(warnings[0]->time - begun, 4.5, 0.1) << "after the fade-out";
        EXPECT_NEAR(lasers[0]->time - warnings[6]->time, 1.57, 0.05);
        for (std::size_t k = 0; k < 7; ++k) {
            EXPECT_EQ(lasers[k]->x, warnings[k]->x) << "the k-th laser on the side of the k-th warning";
            EXPECT_FLOAT_EQ(lasers[k]->y, 3 + 15);
            if (k > 0) {
                EXPECT_NEAR(warnings[k]->time - warnings[k - 1]->time, 0.77, 0.02);
                EXPECT_NEAR(lasers[k]->time - lasers[k - 1]->time, 0.77, 0.02);
            }
        }
        EXPECT_EQ(f.storeInt(keys::Dodge), 7);
        EXPECT_EQ(f.gen().level, 16);
        EXPECT_EQ(f.storeInt(keys::lvl_e), 16);
        EXPECT_THAT(f.obj("Main Camera").get<ColorRecorder>().levels, testing::ElementsAre(15, 16))
            << "the colours of the new level";
        EXPECT_FALSE(f.gen().nokiller);
        EXPECT_FLOAT_EQ(f.obj("bg").sprite().color.a, 1);
        EXPECT_NEAR(f.engine->gameTime() - lasers[6]->time, 3.3, 0.1) << "the fade-in";
    }
}

TEST(LaserSequence, APauseRightAfterTheLastLaserStillRaisesTheLevelOnce) {
    LaserFixture f;
    f.start(1);
    // Stops in the very frame that counts the last laser. Level 1 has one, due after about 6.1 s,
    // so 10 s are enough.
    for (int i = 0; i < 60 * 10 && f.storeInt(keys::Dodge) == 0; ++i) f.frames(1);
    ASSERT_EQ(f.storeInt(keys::Dodge), 1);
    f.engine->setTimeScale(0);  // alpha stays at exactly 0 from here on
    // 120 frames pass with the background fully hidden, and a level-up tied to that state alone
    // would repeat in each of them.
    f.frames(120);
    EXPECT_EQ(f.gen().level, 2);
    EXPECT_EQ(f.storeInt(keys::lvl_e), 2);
    EXPECT_EQ(f.storeInt(keys::gold), 6) << "the reward paid once";
    EXPECT_EQ(f.storeInt(keys::WithoutDeath), 1);
    EXPECT_THAT(f.obj("Main Camera").get<ColorRecorder>().levels, testing::ElementsAre(1, 2));
    f.engine->setTimeScale(1);
    // 4 s cover the fade-in of about 3.3 s, after which the sequence is gone and the level must
    // still be 2.
    f.frames(60 * 4);
    EXPECT_EQ(f.countNamed("Seq"), 0);
    EXPECT_EQ(f.gen().level, 2);
}

TEST(LaserSequence, WithoutAHeroTheLevelStaysButTheColoursComeAgain) {
    LaserFixture f;
    // Level 3 has two lasers. With no hero the level-up is left out, yet the colours are sent for
    // level 3 again, so the list holds 3 twice.
    f.start(3, false);
    f.run(60 * 20);
    EXPECT_EQ(f.gen().level, 3);
    EXPECT_EQ(f.storeInt(keys::Dodge), 2) << "counted whether or not anyone dodged";
    EXPECT_THAT(f.obj("Main Camera").get<ColorRecorder>().levels, testing::ElementsAre(3, 3));
}

TEST(LaserSequence, TheBackgroundFadesOnlyInAlphaAndStreaksRushFasterInTheDark) {
    LaserFixture f;
    f.start(1);
    // Three different channels, so that a fade touching colour as well as alpha would show.
    f.obj("bg").sprite().color = {0.2f, 0.3f, 0.4f, 1};
    std::vector<float> speeds;
    // 6 s end inside the dark stretch: the fade-out is over after about 4.5 s and the one laser of
    // level 1 comes at about 6.1.
    for (int i = 0; i < 60 * 6; ++i) {
        f.frames(1);
        f.engine->forEachObject([&](engine::SceneObject& o) {
            // A streak is not yet started only in the frame that makes it, so each is recorded
            // once, with the speed it was given at that moment's alpha.
            if (o.name() == "Streak" && !o.get<run::MovementDown>().started())
                speeds.push_back(o.get<run::MovementDown>().speed);
        });
    }
    const engine::Color c = f.obj("bg").sprite().color;
    EXPECT_FLOAT_EQ(c.r, 0.2f);
    EXPECT_FLOAT_EQ(c.g, 0.3f);
    EXPECT_FLOAT_EQ(c.b, 0.4f);
    EXPECT_LE(c.a, 0.01f);
    ASSERT_GE(speeds.size(), 50u);
    EXPECT_NEAR(speeds.front(), -20, 0.1) << "at full alpha";
    EXPECT_NEAR(speeds.back(), -30, 0.1) << "with the background hidden";
    EXPECT_EQ(speeds.size() % 2, 0u) << "in pairs";
    EXPECT_LE(f.countNamed("Streak"), 12) << "each streak removes itself after its lifetime";
}

TEST(MovementDownTest, ZeroMeansFiftyDownAndFourSeconds) {
    RunFixture f;
    f.load(json::array(
        {camera(), node("thing", {{"behaviours", {beh("MovementDown")}}}),
         node("slow", {{"rotation", 180}, {"behaviours", {beh("MovementDown", {{"speed", 2}, {"destr_time", 1}})}}})}));
    // 31 frames at 50 a second are 25.8 units down. The other object has a positive speed, but its
    // half turn points its own up axis downward, so it sinks too, by 1.03.
    f.frames(31);
    EXPECT_NEAR(f.obj("thing").position().y, -50 * 31.0 / 60, 1e-3) << "moves on every frame from its first";
    EXPECT_NEAR(f.obj("slow").position().y, -2 * 31.0 / 60, 1e-3) << "along its own up axis";
    f.frames(31);
    EXPECT_FALSE(f.engine->find("slow"));
    // Frame 212, about 3.5 s, is still within the four seconds; 32 more make 244, about 4.07 s,
    // and are past them.
    f.frames(60 * 3 - 30);
    EXPECT_TRUE(f.engine->find("thing"));
    f.frames(32);
    EXPECT_FALSE(f.engine->find("thing"));
}

}  // namespace
