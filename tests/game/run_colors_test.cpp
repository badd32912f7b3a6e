// Level colours, the banner, the walls that take the colour of their level, and the wall
// piece that widens as the hero comes near.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "decorations/ScaleWidth.h"
#include "foundation/Keys.h"
#include "run/Gener.h"
#include "run/LevelColors.h"
#include "tests/support/run_fixture.h"

using namespace run_testing;

namespace {

const json kBg = {{0.1, 0, 0}, {0, 0.2, 0}, {0, 0, 0.3}};
const json kWalls = {{1, 0, 0}, {0, 1, 0}};  // one fewer: level 3 has no wall colour

// A run scene with small colour tables, a banner template and a wall template, whose level is set
// in the store before loading.
struct ColorFixture : RunFixture {
    // GENERATION comes before the camera, so its first "UpdateColor" reaches the camera's
    // ColorMainGenerate before that one's own creation.
    void start(int level, json walls = kWalls) {
        store->setInt(keys::lvl_type, 1);
        store->setInt(keys::lvl_cur, level);
        // The starting colours 0.5 and 0.9 occur in neither table, so a test can tell a colour
        // left alone from one taken from a table.
        json colours = beh("ColorMainGenerate", {{"CurColorBg", {0.5, 0.5, 0.5}},
                                                 {"CurColorWall", {0.9, 0.9, 0.9}},
                                                 {"TextLevel", "Banner"},
                                                 {"bgcolor", kBg},
                                                 {"wallcolor", walls}});
        load(json::array({node("GENERATION",
                               {{"behaviours", {beh("Gener", {{"Elements", {"Wall"}}, {"LastElement", "Top"}})}}}),
                          camera({colours}), node("Top"), node("lvl_progress", {{"text", {{"text", ""}}}})}),
             {{"Banner",
               node("Banner", {{"behaviours", {beh("TextLevel", {{"times", 1.5}, {"textLvl", "Banner/label"}})}},
                               {"children", {node("label", {{"text", {{"text", "LEVEL"}}}})}}})},
              {"Wall", node("Wall", {{"sprite", {{"picture", "thing"}}}, {"behaviours", {beh("ColorOnWall")}}})}});
    }
    run::ColorMainGenerate& colours() { return obj("Main Camera").get<run::ColorMainGenerate>(); }
    engine::Color bg() { return obj("bg").sprite().color; }
};

engine::Color rgb(float r, float g, float b) { return {r, g, b, 1}; }

TEST(LevelColours, TheFirstLevelIsColouredAndAnnouncedEvenBeforeTheCameraIsCreated) {
    ColorFixture f;
    f.start(0);  // never stored: level 1
    // Level 1 reads entry 0 of each table: 0.1 red for the background and full red for the walls.
    EXPECT_EQ(f.bg(), rgb(0.1f, 0, 0));
    EXPECT_EQ(f.colours().CurColorWall, rgb(1, 0, 0));
    ASSERT_EQ(f.countNamed("Banner"), 1);
    EXPECT_EQ(f.engine->find("Banner")->position(), (engine::Vec3{0, 25, 0})) << "23 above the camera, 10 along z";
    f.frames(1);
    EXPECT_EQ(f.obj("label").text().text, "LEVEL 1");
    // With the frame before it this makes 90 frames of 1/60 s, exactly 1.5 s, and the banner is
    // still there; two frames later it must be gone.
    f.frames(89);
    EXPECT_EQ(f.countNamed("Banner"), 1);
    f.frames(2);
    EXPECT_EQ(f.countNamed("Banner"), 0) << "gone after its 1.5 s";
}

TEST(LevelColours, ALevelWithoutAnEntryInBothTablesChangesNothingAndShowsNoBanner) {
    // Level n needs entry n - 1 in both tables. Level 3 has a background at entry 2 but no wall
    // colour, so not even its background is applied; 4 and 500 lie beyond both tables.
    for (int level : {3, 4, 500}) {
        SCOPED_TRACE(level);
        ColorFixture f;
        f.start(level);
        EXPECT_EQ(f.bg(), rgb(1, 1, 1)) << "the scene's own tint stays";
        EXPECT_EQ(f.colours().CurColorBg, rgb(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(f.colours().CurColorWall, rgb(0.9f, 0.9f, 0.9f));
        EXPECT_EQ(f.countNamed("Banner"), 0);
    }
    ColorFixture full;
    // With the background table used for the walls too, both have three entries and level 3 is the
    // last one covered.
    full.start(3, kBg);
    EXPECT_EQ(full.bg(), rgb(0, 0, 0.3f)) << "the last entry of equal tables is coloured";
}

TEST(LevelColours, WallsTakeTheColourOfTheLevelTheyAppearIn) {
    ColorFixture f;
    f.start(1);
    f.frames(1);
    auto& gen = f.obj("GENERATION").get<run::Gener>();
    gen.Generate();
    // Kept aside now, because the next Generate() makes LastElement refer to the new wall.
    engine::Ref before = gen.LastElement;
    f.frames(1);  // the wall starts, and takes its colour, on the frame after its spawn
    // Moves to entry 1 of the tables, green for both. The first wall has already taken its red and
    // is not repainted; only walls that start from now on turn green.
    f.colours().UpdateColor(2);
    gen.Generate();
    engine::Ref after = gen.LastElement;
    f.frames(1);
    EXPECT_EQ(before->sprite().color, rgb(1, 0, 0)) << "started before the new level: keeps the old colour";
    EXPECT_EQ(after->sprite().color, rgb(0, 1, 0));
    EXPECT_EQ(f.bg(), rgb(0, 0.2f, 0));
}

// One wall piece at a chosen height, with or without a hero. Its height scale of 0.8 differs from
// its width, so a behaviour that touched both would show.
struct WidenFixture : RunFixture {
    void start(float pieceY, bool withHero = true) {
        json objects = json::array({camera(), node("piece", {{"position", {2.7, pieceY}},
                                                             {"scale", {1, 0.8, 1}},
                                                             {"behaviours", {beh("ScaleWidth")}}})});
        if (withHero) objects.push_back(hero());
        load(objects);
    }
};

TEST(ScaleWidthTest, WidensFromASliverInAFifthOfASecondOnceTheHeroIsNear) {
    WidenFixture f;
    f.start(9.7f);
    f.frames(1);
    // The width starts at 0.01 and grows by 5 a second, so the first frame brings it to about
    // 0.093.
    EXPECT_NEAR(f.obj("piece").localScale().x, 0.01f + 5.0f / 60, 1e-5) << "already within 9.8 of the hero";
    EXPECT_FLOAT_EQ(f.obj("piece").localScale().y, 0.8f);
    // Twelve frames in all: 0.01 + 12 * 5 / 60 would be 1.01, so the width is held at 1. After
    // eleven it would be only about 0.93. The behaviour then removes itself from the piece.
    f.frames(11);
    EXPECT_FLOAT_EQ(f.obj("piece").localScale().x, 1);
    EXPECT_FALSE(f.obj("piece").find<decorations::ScaleWidth>());
    for (bool withHero : {true, false}) {
        WidenFixture far;
        // The limit is strict: 9.8 does not count as near, where 9.7 did. Without a hero the piece
        // stands at height 0, so distance cannot be the reason it waits. Thirty frames are well
        // over the twelve that widening takes.
        far.start(withHero ? 9.8f : 0, withHero);
        far.frames(30);
        EXPECT_FLOAT_EQ(far.obj("piece").localScale().x, 0.01f)
            << (withHero ? "exactly 9.8 above waits" : "no hero, nothing");
    }
}

}  // namespace
