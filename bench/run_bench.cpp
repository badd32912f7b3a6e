// The run's cost per frame and the autoplay bot's playing strength.
//
//   build/flipwall_bench --benchmark_filter='Run|Bare'
//       RunFrame: one frame of scene "1" in the easy mode at level 10, the bot deciding and
//       the engine running the frame (no rendering). RunFrameEngineOnly: the same frame with
//       the bot's thinking left out of the timing. BarePhysicsStep: one physics step of the
//       very same world. Targets: RunFrame at most 50 µs and at most 3 x BarePhysicsStep.
//   build/flipwall_bench --benchmark_filter=Bot
//       BotEasyLevelsPerLife: 20 seeds, easy mode from level 1, one life each; the counters
//       give the median number of levels completed (target: at least 3).
//       BotTimerSeconds: 20 seeds of the timer mode; the median seconds survived.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/game_world.h"
#include "foundation/Keys.h"

namespace {

using RunWorld = bench::GameWorld;

void RunFrame(benchmark::State& state) {
    RunWorld world(modes::easy, 10, 7);
    world.frames(600);  // into the level, with hazards on screen
    for (auto _ : state) world.frame();
    state.counters["objects"] = static_cast<double>(world.engine->objectCount());
    state.counters["bodies"] = static_cast<double>(world.engine->physicsWorld().bodyCount());
}
BENCHMARK(RunFrame)->Unit(benchmark::kMicrosecond);

void RunFrameEngineOnly(benchmark::State& state) {
    RunWorld world(modes::easy, 10, 7);
    world.frames(600);
    for (auto _ : state) {
        state.PauseTiming();
        world.bot.beforeFrame(*world.engine);
        state.ResumeTiming();
        world.engine->frame(1.0 / 60.0);
    }
}
BENCHMARK(RunFrameEngineOnly)->Unit(benchmark::kMicrosecond);

void BarePhysicsStep(benchmark::State& state) {
    RunWorld world(modes::easy, 10, 7);
    world.frames(600);
    std::vector<engine::physics::ContactBegin> begins;
    for (auto _ : state) {
        world.engine->physicsWorld().step(engine::kPhysicsStep, begins);
        begins.clear();
    }
    state.counters["bodies"] = static_cast<double>(world.engine->physicsWorld().bodyCount());
}
BENCHMARK(BarePhysicsStep)->Unit(benchmark::kMicrosecond);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Plays one life (until the first death, or the cap) and gives the world back.
void playOneLife(RunWorld& world, double capSeconds) {
    const int cap = static_cast<int>(capSeconds * 60);
    for (int f = 0; f < cap && world.store->getInt(keys::Death) == 0; ++f) world.frame();
}

void BotEasyLevelsPerLife(benchmark::State& state) {
    std::vector<double> levels;
    for (auto _ : state) {
        levels.clear();
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            RunWorld world(modes::easy, 1, seed);
            playOneLife(world, 1800);
            levels.push_back(std::max(0, world.store->getInt(keys::lvl_e) - 1));
        }
    }
    state.counters["median_levels"] = median(levels);
    state.counters["min_levels"] = *std::min_element(levels.begin(), levels.end());
    state.counters["max_levels"] = *std::max_element(levels.begin(), levels.end());
}
BENCHMARK(BotEasyLevelsPerLife)->Iterations(1)->Unit(benchmark::kSecond);

void BotTimerSeconds(benchmark::State& state) {
    std::vector<double> seconds;
    for (auto _ : state) {
        seconds.clear();
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            RunWorld world(modes::timer, 500, seed);
            playOneLife(world, 1800);
            seconds.push_back(world.store->getInt(keys::timer));
        }
    }
    state.counters["median_seconds"] = median(seconds);
    state.counters["min_seconds"] = *std::min_element(seconds.begin(), seconds.end());
    state.counters["max_seconds"] = *std::max_element(seconds.begin(), seconds.end());
}
BENCHMARK(BotTimerSeconds)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
