// Replays: how fast a recorded run plays again headless, what recording costs a run's frame,
// and how many bytes a minute of play takes.
//
//   build/flipwall_bench --benchmark_filter='Replay|RunFrame$|RunFrameUnrecorded'
//       ReplayHeadless: a minute of the bot's play (easy level 10, seed 7, 3600 frames) played
//       again as --replay plays it headless; x_real_time is the seconds of play replayed per
//       second. RunFrameUnrecorded: RunFrame's frames (recorded, as every run is) without the
//       recorder: RunFrame over it is what recording costs. ReplayBytesPerMinute: the replays'
//       bytes (and their codes' letters) per minute of play, over a minute of the bot's play in
//       each mode (every run of it: a death starts another).
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "bench/played_game.h"
#include "engine/replay/Replay.h"
#include "foundation/Keys.h"

namespace {

constexpr int kMinute = 3600;  // frames of 1/60 s

// A minute of the bot's play in `mode` from `level`: the run going on at its end (or the last
// that ended), and the bytes of the codes of every run of that minute.
struct Minute {
    engine::Replay run;
    double seconds = 0;
    std::size_t bytes = 0, codeLetters = 0;
};
Minute recordedMinute(int mode, int level, std::uint32_t seed) {
    bench::PlayedGame world(mode, level, seed);
    world.frames(kMinute);
    engine::Session& s = world.game.session();
    Minute m;
    std::optional<engine::Replay> current = s.recorder().current();
    for (const engine::Replay* r : s.shelf().last()) {
        m.seconds += r->seconds();
        m.bytes += engine::encode(*r).size();
        m.codeLetters += engine::toCode(*r).size();
    }
    if (current) {
        m.seconds += current->seconds();
        m.bytes += engine::encode(*current).size();
        m.codeLetters += engine::toCode(*current).size();
    }
    m.run = current ? *current : *s.recorder().last();
    return m;
}

void ReplayHeadless(benchmark::State& state) {
    const engine::Replay replay = recordedMinute(modes::easy, 10, 7).run;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::PlayedGame world(modes::easy, 10, 7);  // the shipped game, as --replay starts it
        engine::Session& s = world.game.session();
        s.player().play(replay, engine::ReplayPlayer::End::Exit);
        world.engine->loadScene(replay.scene);
        world.game.frame();  // the load: the replay starts
        state.ResumeTiming();
        while (s.player().frame()) {
        }
        seconds += replay.seconds();
    }
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(replay.frames());
}
BENCHMARK(ReplayHeadless)->Unit(benchmark::kMillisecond);

// RunFrame's frames without the recorder (the engine's frame straight, as the session's
// advance runs it without recording): RunFrame over this is what recording costs.
void RunFrameUnrecorded(benchmark::State& state) {
    std::unique_ptr<bench::PlayedGame> world;
    int left = 0;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            world = std::make_unique<bench::PlayedGame>(modes::easy, 10, 7);
            world->frames(600);
            left = 3000;
            state.ResumeTiming();
        }
        --left;
        world->bot.beforeFrame(*world->engine);
        world->engine->frame(1.0 / 60);
    }
}
BENCHMARK(RunFrameUnrecorded);

void ReplayBytesPerMinute(benchmark::State& state) {
    struct Mode {
        const char* name;
        int mode, level;
    };
    const Mode modesPlayed[] = {{"easy", modes::easy, 1},
                                {"medium", modes::medium, 4},
                                {"hard", modes::hard, 7},
                                {"hardmode", modes::hardmode, 1},
                                {"timer", modes::timer, 500}};
    for (auto _ : state) {
        for (const Mode& m : modesPlayed) {
            const Minute minute = recordedMinute(m.mode, m.level, 11);
            state.counters[m.name] = static_cast<double>(minute.bytes) / (minute.seconds / 60.0);
            state.counters[std::string(m.name) + "_code"] =
                static_cast<double>(minute.codeLetters) / (minute.seconds / 60.0);
        }
    }
}
BENCHMARK(ReplayBytesPerMinute)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
