// Gold and the lifetime counters stop at 2,147,483,647 instead of wrapping to a negative
// number: the saturating arithmetic, and the game's increments through it, in a run and in the
// menu.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "foundation/Counts.h"
#include "foundation/Keys.h"
#include "run/Control.h"
#include "tests/support/RunGame.h"
#include "tests/support/run_fixture.h"

using namespace run_testing;

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(Counts, AddingAndMultiplyingStopAtTheEndsOfTheRange) {
    struct Case {
        std::int32_t a, b, sum, product;
    };
    const Case cases[] = {
        {3, 4, 7, 12},          {kMax - 2, 5, kMax, kMax},        {kMax, kMax, kMax, kMax}, {kMin + 1, -5, kMin, kMax},
        {kMin, -1, kMin, kMax}, {-3, 715827883, 715827880, kMin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        EXPECT_EQ(keys::addSaturating(c.a, c.b), c.sum);
        EXPECT_EQ(keys::multiplySaturating(c.a, c.b), c.product);
    }
    auto store = engine::makeMemoryStore();
    store->setInt(keys::gold, kMax - 1);
    EXPECT_EQ(keys::addToKey(*store, keys::gold, 100), kMax);
    EXPECT_EQ(store->getInt(keys::gold), kMax) << "the store keeps what was written";
}

// A leap, a coin, and a death in a run at the top of the range.
TEST(Counts, TheRunsIncrementsStopAtTheTop) {
    RunFixture f;
    f.store->setInt(keys::Jumps, kMax);
    f.store->setInt(keys::gold, kMax - 2);
    f.store->setInt(keys::Death, kMax);
    f.load(
        json::array({camera(), hero(), ads(), node("GENERATION", {{"behaviours", {beh("Gener")}}}),
                     node("gold", {{"tag", "Gold"}, {"position", {0, 3}}, {"colliders", sensorBox(0.5, 0.5)}}),
                     node("ship", {{"tag", "Enemy"}, {"position", {-1.4, 0}}, {"colliders", sensorBox(0.5, 0.5)}})}));
    f.frames(1);
    f.tapAt({0, 4, 0});
    f.frames(1);
    f.obj("hero").get<run::Control>().onContact(f.obj("gold"));
    f.frames(60);  // the leap carries the hero onto the ship at the far wall
    EXPECT_FALSE(f.engine->find("hero"));
    EXPECT_EQ(f.storeInt(keys::Jumps), kMax);
    EXPECT_EQ(f.storeInt(keys::gold), kMax);
    EXPECT_EQ(f.storeInt(keys::Death), kMax);
}

// The menu's daily gift and a watched video, on a balance at the top, through the game binary.
TEST(Counts, TheGiftAndTheVideoStopAtTheTop) {
    for (const char* button : {"daily_bonus", "get_coin"}) {
        SCOPED_TRACE(button);
        const auto run = testing_support::runGame({"--store", ":memory:", "--set", "first=1", "--set",
                                                   "gold=" + std::to_string(kMax - 20), "--press",
                                                   std::string(button) + "@120", "--frames", "900", "--dump-store"});
        ASSERT_EQ(run.status, 0) << run.stderrText;
        EXPECT_EQ(run.json(0).value("gold", 0), kMax);
    }
}

}  // namespace
