// The run's cost per frame and the autoplay bot's playing strength.
//
//   build/flipwall_bench --benchmark_filter='RunFrame|BarePhysicsStep'
//       RunFrame: one frame of scene "1" in the easy mode at level 10 with the bot playing (its
//       look at the world and its decision, then the engine's frame; no drawing). Every frame
//       timed lies in the same stretch of play: frames 600 to 3600 (50 s) of a run from level
//       10 with seed 7, after which the run starts again (not timed). RunFrameEngineOnly: the
//       same frames with the bot's thinking left out. BarePhysicsStep: Box2D's step alone of
//       that world as frame 600 leaves it. RunFrame / BarePhysicsStep is the run frame's cost
//       over the physics it has to do.
//   build/flipwall_bench --benchmark_filter=Bot
//       BotEasyLevelsPerLife: 20 seeds, easy mode from level 1, one life each; the counters
//       give the median number of levels completed. BotTimerSeconds: 20 seeds of the timer
//       mode; the median seconds survived.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/played_game.h"
#include "foundation/Keys.h"

namespace {

using RunWorld = bench::PlayedGame;

constexpr int kWarmUpFrames = 600;      // into the level, with hazards on screen
constexpr int kTimedFrames = 3000;      // the stretch of play every frame timed lies in
constexpr int kBareStepsPerRun = 1000;  // well before the hero, left alone, falls asleep

// A run at easy level 10 that starts again, untimed, once its stretch of play is over.
class Stretch {
public:
    explicit Stretch(benchmark::State& state) : state_(state) {}
    RunWorld& world(int length) {
        if (left_ == 0) {
            state_.PauseTiming();
            world_.reset();
            world_ = std::make_unique<RunWorld>(modes::easy, 10, 7);
            world_->frames(kWarmUpFrames);
            left_ = length;
            state_.ResumeTiming();
        }
        --left_;
        return *world_;
    }
    const RunWorld& last() const { return *world_; }

private:
    benchmark::State& state_;
    std::unique_ptr<RunWorld> world_;
    int left_ = 0;
};

void RunFrame(benchmark::State& state) {
    Stretch stretch(state);
    for (auto _ : state) stretch.world(kTimedFrames).frame();
}
BENCHMARK(RunFrame)->Unit(benchmark::kMicrosecond);

// Timed by hand around the engine's frame: pausing the benchmark's clock twice a frame
// would cost more than the bot does.
void RunFrameEngineOnly(benchmark::State& state) {
    Stretch stretch(state);
    for (auto _ : state) {
        RunWorld& world = stretch.world(kTimedFrames);
        world.bot.beforeFrame(*world.engine);
        const auto start = std::chrono::steady_clock::now();
        world.game.frame();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(RunFrameEngineOnly)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The world stands as frame 600 left it, awake: left alone for some 5000 steps the hero comes
// to rest against a wall and falls asleep, and the step of a sleeping world, a third of an
// awake one's, never happens in play. So the world is built again every 1000 steps.
void BarePhysicsStep(benchmark::State& state) {
    Stretch stretch(state);
    std::vector<engine::physics::ContactBegin> begins;
    for (auto _ : state) {
        stretch.world(kBareStepsPerRun).engine->physicsWorld().step(engine::kPhysicsStep, begins);
        begins.clear();
    }
    state.counters["bodies"] = static_cast<double>(stretch.last().engine->physicsWorld().bodyCount());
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
