// The desktop's drawing of real scenes, without a window: building the frame's shapes and
// painting them at 450 x 800 with the software painter.
//
//   build/flipwall_bench --benchmark_filter=Frame
//       MenuFrameAsTheWindowDrawsIt: one frame of the animated menu at rest, drawn the way the
//       window draws it (the engine's frame, the shapes, the changed tiles repainted) - what
//       the menu's idle CPU is made of, before the window system. MenuRepaintedPixels: over 600
//       frames of the menu at rest, the pixels repainted a frame against those that really
//       differ from the frame before. RunFrameWithDrawing: the first for a run with the bot
//       playing. MenuBuildFrame: the shapes alone. PaintWhole/Menu and PaintWhole/Run: every
//       pixel of a frame painted again.
//   Text is a stand-in here (solid blocks the size of the glyphs: more to blend than letters).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/played_game.h"
#include "engine/draw/DrawList.h"
#include "engine/draw/FramePainter.h"
#include "tests/support/BlockText.h"

namespace {

using testing_support::BlockText;

// A scene of the game, drawn the way the window draws it.
struct Scene {
    bench::PlayedGame world;
    BlockText text;
    engine::FramePainter painter{text};
    engine::DrawList list;

    explicit Scene(const std::string& name) : world(name, modes::easy, 10, 7) {
        for (int i = 0; i < 300; ++i) frame();  // past the fade-in, hazards on screen
    }
    void frame() {
        world.frame();
        list.build(*world.engine, 450, 800);
        painter.paint(list, 450, 800);
    }
};

void MenuFrameAsTheWindowDrawsIt(benchmark::State& state) {
    Scene s("menu");
    for (auto _ : state) s.frame();
    state.counters["fills"] = static_cast<double>(s.list.fills().size());
}
BENCHMARK(MenuFrameAsTheWindowDrawsIt)->Unit(benchmark::kMicrosecond);

// How much of the menu the painter repaints against how much of it really changes from one
// frame to the next, over 600 frames: "repainted" and "changed" are pixels per frame.
void MenuRepaintedPixels(benchmark::State& state) {
    Scene s("menu");
    double repainted = 0, changed = 0, frames = 0;
    engine::Pixels last = s.painter.pixels();
    for (auto _ : state) {
        for (int i = 0; i < 600; ++i) {
            s.world.frame();
            s.list.build(*s.world.engine, 450, 800);
            for (const engine::PixelRect& r : s.painter.paint(s.list, 450, 800))
                repainted += static_cast<double>(r.width()) * r.height();
            const engine::Pixels& now = s.painter.pixels();
            for (std::size_t k = 0; k < now.data.size(); ++k) changed += now.data[k] != last.data[k];
            last.data = now.data;
            ++frames;
        }
    }
    state.counters["repainted"] = repainted / frames;
    state.counters["changed"] = changed / frames;
    state.counters["ratio"] = repainted / std::max(1.0, changed);
}
BENCHMARK(MenuRepaintedPixels)->Unit(benchmark::kMillisecond)->Iterations(1);

void RunFrameWithDrawing(benchmark::State& state) {
    Scene s("1");
    for (auto _ : state) s.frame();
    state.counters["fills"] = static_cast<double>(s.list.fills().size());
}
BENCHMARK(RunFrameWithDrawing)->Unit(benchmark::kMicrosecond);

void MenuBuildFrame(benchmark::State& state) {
    Scene s("menu");
    for (auto _ : state) s.list.build(*s.world.engine, 450, 800);
}
BENCHMARK(MenuBuildFrame)->Unit(benchmark::kMicrosecond);

void PaintWhole(benchmark::State& state, const char* scene) {
    Scene s(scene);
    for (auto _ : state) {
        s.painter.forget();
        s.painter.paint(s.list, 450, 800);
    }
}
BENCHMARK_CAPTURE(PaintWhole, Menu, "menu")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PaintWhole, Run, "1")->Unit(benchmark::kMicrosecond);

}  // namespace
