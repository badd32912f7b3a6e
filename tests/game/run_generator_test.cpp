// The level generator: the level table, the mode factors, the choice of elements with the
// filler between hazards and the "NoMore" retry, the level clock, its label and level-ups.
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/Keys.h"
#include "run/Control.h"
#include "run/Gener.h"
#include "tests/support/run_fixture.h"

using namespace run_testing;

namespace {

// The range is half-open: 1 to 7 draws templates 1 to 6. An empty speed means that the row leaves
// the hero's speed alone.
struct RowCase {
    int level;
    float c;
    int from, to;
    std::optional<float> speed, duration;
};

TEST(LevelTable, RowsScaleByTheModeFactorExceptTheUnscaledOnes) {
    const std::vector<RowCase> cases = {
        {1, 1.5f, -13, 3, std::nullopt, 21},  // level 1: no speed, duration not scaled
        {2, 1, -10, 4, 4.6f, 22},
        {2, 1.25f, -10, 4, 5.75f, 27.5f},
        {2, 1.5f, -10, 4, 6.9f, 33},
        {11, 1, 1, 7, 5.5f, 35},
        {17, 1, 15, 16, 6.5f, 25},
        {28, 1.5f, -4, 20, 8.3f, 75},  // speed not scaled, duration scaled
        {29, 1.25f, -2, 20, 8.4f, 62.5f},
        {30, 1.5f, 0, 20, 12.75f, 90},
        {500, 1.5f, 0, 16, 7, 99999},  // the timer mode's own speed, not scaled
        {999, 1.5f, -1, 0, 4.6f, 3},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " c " + std::to_string(c.c));
        // The last argument is the timer mode's own speed and shows up in the row of level 500. An
        // ordinary row is the table value times c: level 2 at 1.5 gives 4.6 * 1.5 = 6.9 and 22 *
        // 1.5 = 33.
        const auto row = run::levelRow(c.level, c.c, 7);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->drawFrom, c.from);
        EXPECT_EQ(row->drawTo, c.to);
        // Stops here on a mismatch, before an empty speed could be dereferenced.
        ASSERT_EQ(row->speed.has_value(), c.speed.has_value());
        if (c.speed) {
            EXPECT_FLOAT_EQ(*row->speed, *c.speed);
        }
        EXPECT_FLOAT_EQ(*row->duration, *c.duration);
    }
    for (int level : {0, 31, 498, 1000}) EXPECT_FALSE(run::levelRow(level, 1, 7)) << level;
}

// Twenty-one element templates E0..E20 (each its own name) and a generator over them.
struct GenFixture : RunFixture {
    void start(int mode, int level, json genFields = json::object(), std::vector<int> noMore = {},
               bool topNoMore = false, std::uint32_t seed = 1) {
        // Mode and level must be stored before load, because the generator reads them while it is
        // created.
        store->setInt(keys::lvl_type, mode);
        store->setInt(keys::lvl_cur, level);
        std::vector<std::pair<std::string, json>> templates;
        json elements = json::array();
        for (int i = 0; i <= 20; ++i) {
            json e = node("E" + std::to_string(i));
            if (std::find(noMore.begin(), noMore.end(), i) != noMore.end()) e["tag"] = "NoMore";
            templates.emplace_back("E" + std::to_string(i), e);
            elements.push_back("E" + std::to_string(i));
        }
        templates.emplace_back("Seq", node("Seq"));
        json fields = {{"Elements", elements}, {"LastElement", "Top"}, {"LaserGen", "Seq"}};
        // Copied last, so a test's own fields replace the defaults.
        for (auto& [k, v] : genFields.items()) fields[k] = v;
        // The first LastElement: generation goes on from y = 5, so the first piece lands at 6.
        json top = node("Top", {{"position", {0, 5}}});
        if (topNoMore) top["tag"] = "NoMore";
        load(json::array({camera({beh("ColorRecorder")}), hero({{"speed", 4.2}}), run_testing::ads(), top,
                          node("lvl_progress", {{"text", {{"text", ""}}}}),
                          node("besttime_text", {{"text", {{"text", ""}}}}),
                          node("GENERATION", {{"behaviours", {beh("Gener", fields)}}})}),
             templates, seed);
    }
    run::Gener& gen() { return obj("GENERATION").get<run::Gener>(); }
    // Generates n elements and gives the template number of each.
    std::vector<int> generate(int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) {
            // Read before the call, because Generate makes the new piece the LastElement.
            const float y = gen().LastElement->position().y;
            gen().Generate();
            EXPECT_FLOAT_EQ(gen().LastElement->position().y, y + 1) << "one unit above the last";
            out.push_back(std::stoi(gen().LastElement->templateName().substr(1)));
        }
        return out;
    }
    float heroSpeed() { return obj("hero").get<run::Control>().speed; }
};

class GeneratorTest : public testing::Test, public GenFixture {};

TEST(GeneratorModes, EachModeHasItsFactorAndTheHardModeClimbsTheEasyTable) {
    // Factor 0 in mode 3 does no harm, since the row of level 500 is not scaled. In the other
    // modes the row of level 2 shows the factor: 4.6 * 1.25 = 5.75 for mode 11. Generate is what
    // reads the row, so until the first call the duration is the default of 20.
    const std::vector<std::pair<int, float>> cases = {{1, 1}, {11, 1.25f}, {111, 1.5f}, {2, 1}, {3, 0}};
    for (const auto& [mode, factor] : cases) {
        SCOPED_TRACE(mode);
        GenFixture f;
        f.start(mode, mode == 3 ? 500 : 2);
        EXPECT_FLOAT_EQ(f.gen().modeFactor(), factor);
        EXPECT_FLOAT_EQ(f.gen().levelDuration(), 20) << "until the first element";
        EXPECT_THAT(f.obj("Main Camera").get<ColorRecorder>().levels, testing::ElementsAre(mode == 3 ? 500 : 2));
        f.generate(1);
        EXPECT_FLOAT_EQ(f.heroSpeed(), mode == 3 ? 4.0f : 4.6f * factor);
        EXPECT_FLOAT_EQ(f.gen().levelDuration(), mode == 3 ? 99999 : 22 * factor);
    }
}

TEST_F(GeneratorTest, AStoredLevelOfZeroStartsAtLevelOneWithTheScenesSpeed) {
    start(1, 0);
    EXPECT_EQ(gen().level, 1);
    generate(5);
    EXPECT_FLOAT_EQ(heroSpeed(), 4.2f) << "level 1 sends no speed";
    EXPECT_FLOAT_EQ(gen().levelDuration(), 21);
}

TEST_F(GeneratorTest, AfterEveryHazardComesTheFillerAndMinusOneAlwaysGivesElementTwenty) {
    // The range 15 to 16 leaves a single choice, which makes the alternation with template 0
    // visible whatever the seed. Level 999 can draw only -1, and that gives template 20 with no
    // filler between. Level 31 has no row, so template 0, the scene's speed and the default
    // duration stay.
    start(1, 17);
    EXPECT_THAT(generate(6), testing::ElementsAre(15, 0, 15, 0, 15, 0));
    GenFixture bonus;
    bonus.start(1, 999);
    EXPECT_THAT(bonus.generate(4), testing::ElementsAre(20, 20, 20, 20));
    EXPECT_FLOAT_EQ(bonus.heroSpeed(), 4.6f);
    EXPECT_FLOAT_EQ(bonus.gen().levelDuration(), 3);
    GenFixture past;
    past.start(1, 31);
    EXPECT_THAT(past.generate(3), testing::ElementsAre(0, 0, 0));
    EXPECT_FLOAT_EQ(past.heroSpeed(), 4.2f);
    EXPECT_FLOAT_EQ(past.gen().levelDuration(), 20);
}

TEST_F(GeneratorTest, PositiveRangesAlternateAndElementsAreMirroredAtRandom) {
    start(1, 11);
    const auto picks = generate(200);
    int mirrored = 0;
    for (std::size_t i = 0; i < picks.size(); ++i) {
        if (i % 2 == 0) {
            EXPECT_GE(picks[i], 1);
            EXPECT_LE(picks[i], 6);
        } else {
            EXPECT_EQ(picks[i], 0);
        }
    }
    // No frame has run, so no piece has had time to go away. With an even chance about 100 of the
    // 200 are mirrored, which shows as a negative x scale; the bounds leave about four standard
    // deviations on either side.
    engine->forEachObject(
        [&](engine::SceneObject& o) { mirrored += o.templateName().size() > 1 && o.localScale().x < 0; });
    EXPECT_GT(mirrored, 70);
    EXPECT_LT(mirrored, 130);
}

TEST_F(GeneratorTest, TwoNoMoreElementsNeverFollowEachOther) {
    // The last argument tags Top as well. The first draw is thus refused and ends as 0; after that
    // untagged piece a hazard may stand, and 0 follows it again.
    start(1, 11, json::object(), {1, 2, 3, 4, 5, 6}, true);
    // Every draw of level 11 is a "NoMore" element: the retry ends on the filler.
    EXPECT_THAT(generate(3), testing::ElementsAre(0, testing::AllOf(testing::Ge(1), testing::Le(6)), 0));
}

TEST_F(GeneratorTest, WhileTheLasersRunOnlyTheFillerIsBuiltButTheTableStillRuns) {
    start(1, 17, {{"nokiller", true}});
    EXPECT_THAT(generate(4), testing::ElementsAre(0, 0, 0, 0));
    EXPECT_FLOAT_EQ(heroSpeed(), 6.5f);
    gen().nokiller = false;
    // Without the flag four calls give 15, 0, 15, 0, so the fifth is a hazard's turn again.
    EXPECT_EQ(generate(1)[0], 15) << "the alternation went on underneath";
}

TEST_F(GeneratorTest, TheClockShowsProgressStartsTheLasersAndWaitsForTheLevelUp) {
    start(1, 2);
    generate(1);  // 22 s
    frames(6);    // 0.1 s
    // 0.1 s of 22 s is 0.45 percent, and the label rounds up.
    EXPECT_EQ(obj("lvl_progress").text().text, "1%");
    // Brings the total to 1320 frames, exactly 22 s, where the level is not yet over; the next
    // frame passes the limit.
    frames(22 * 60 - 6);
    EXPECT_EQ(countNamed("Seq"), 0);
    frames(1);
    EXPECT_EQ(countNamed("Seq"), 1);
    EXPECT_EQ(obj("lvl_progress").text().text, "100%");
    // Parked far below zero, the clock cannot reach the duration again until LevelUp sets it to 0,
    // so the 10 s that follow bring no second sequence.
    EXPECT_FLOAT_EQ(gen().timerLvl, -9999);
    frames(600);
    EXPECT_EQ(countNamed("Seq"), 1) << "one sequence per level";
    EXPECT_EQ(obj("lvl_progress").text().text, "100%");
}

TEST_F(GeneratorTest, ALevelWithoutDurationIsOverAtOnceWithoutDividingByZero) {
    start(0, 2);  // no mode: the table is scaled by 0
    generate(1);
    EXPECT_FLOAT_EQ(gen().levelDuration(), 0);
    frames(1);
    EXPECT_EQ(obj("lvl_progress").text().text, "100%");
    EXPECT_EQ(countNamed("Seq"), 1);
}

TEST_F(GeneratorTest, TheTimerModeShowsTheSecondsAndTheRecord) {
    store->setInt(keys::timer, 42);
    start(3, 500);
    // 732 frames are 12.2 s, shown rounded up as 13. The record comes from the store, not from
    // this run.
    frames(60 * 12 + 12);  // 12.2 s
    EXPECT_EQ(obj("lvl_progress").text().text, "13");
    EXPECT_EQ(obj("besttime_text").text().text, "42");
    generate(1);
    // The hero gains 0.088 a second on top of 4, about 5.07 here; Generate hands the speed on,
    // hence the call just before.
    EXPECT_NEAR(heroSpeed(), 4 + 12.2 * 0.088, 0.01);
}

struct LevelUpCase {
    int mode;
    const char* progressKey;  // null: no level is stored
};

TEST(GeneratorLevelUp, TheLevelModesStoreTheLevelAndPayEveryModeCountsTheLife) {
    const std::vector<LevelUpCase> cases = {
        {1, keys::lvl_e}, {11, keys::lvl_m}, {111, keys::lvl_h}, {2, nullptr}, {3, nullptr}};
    for (const LevelUpCase& c : cases) {
        SCOPED_TRACE(c.mode);
        GenFixture f;
        f.store->setInt(keys::gold, 100);
        // The stored record of 1 equals what the first level-up counts, so it stays; the second
        // one beats it and writes 2.
        f.store->setInt(keys::WithoutDeath, 1);
        f.start(c.mode, 4);
        f.frames(1);
        f.gen().LevelUp();
        EXPECT_EQ(f.gen().level, 5);
        EXPECT_FLOAT_EQ(f.gen().timerLvl, 0);
        EXPECT_EQ(f.storeInt(keys::WithoutDeath), 1) << "one level is not more than the record";
        f.gen().LevelUp();
        EXPECT_EQ(f.storeInt(keys::WithoutDeath), 2);
        if (c.progressKey) {
            EXPECT_EQ(f.storeInt(c.progressKey), 6);
            EXPECT_EQ(f.storeInt(keys::lvl_cur), 6);
            // Each reward is three times the level reached: 15 for level 5 and 18 for level 6 make
            // 133.
            EXPECT_EQ(f.storeInt(keys::gold), 100 + 3 * 5 + 3 * 6);
            EXPECT_EQ(f.obj("TextGold").text().text, engine::formatNumber(100 + 33));
            EXPECT_EQ(f.countNamed("Puff"), 2) << "the coin effect at the hero";
            EXPECT_EQ(f.obj("GoldIco").children().size(), 2u);
        } else {
            // The generator itself climbs to 6 in these modes too, but the stored level and the
            // gold stay as they were.
            EXPECT_EQ(f.storeInt(keys::lvl_cur), 4);
            EXPECT_EQ(f.storeInt(keys::gold), 100);
            EXPECT_EQ(f.countNamed("Puff"), 0);
        }
    }
}

}  // namespace
