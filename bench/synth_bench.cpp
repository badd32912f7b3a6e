// The synthesiser: composing every score of the game (done once, when the mixer is made) and
// rendering one second of music or the jump sound at the desktop's 48 kHz (done while they
// play).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/Synth.h"
#include "game/Scores.h"

namespace {

void BM_ComposeEveryTrack(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(game::composeScores());
}
BENCHMARK(BM_ComposeEveryTrack)->Unit(benchmark::kMillisecond);

void BM_RenderOneSecond(benchmark::State& state, const char* clip) {
    const auto scores = game::scores();
    const engine::synth::Score* score = scores->named(clip);
    engine::synth::Stream stream(*score, 48000);
    std::vector<float> out(48000);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        if (stream.mixInto(out.data(), out.size(), 1.0f) < out.size()) stream.rewind();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(BM_RenderOneSecond, track1, "Track 1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderOneSecond, track6, "Track 6")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderOneSecond, jump, "jump")->Unit(benchmark::kMillisecond);

}  // namespace
