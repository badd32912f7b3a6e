// The software rasteriser on the desktop's 450 × 800 output: the background gradient, 200
// small anti-aliased discs, 20 lines of text, a whole frame of them with large rectangles, and
// the menu's trails (48 strips of four thin fading quads, none the same twice).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/draw/Raster.h"

namespace {

constexpr int kWidth = 450, kHeight = 800;

// The same pseudo-random scene every run.
struct Dice {
    std::uint32_t state = 12345;
    float next(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
};

struct Disc {
    std::vector<engine::Vec2> points;
    engine::Color color;
};

// 24-corner discs of radius 10 to 20 pixels, every other one translucent.
std::vector<Disc> discs(int n) {
    Dice dice;
    std::vector<Disc> out;
    for (int i = 0; i < n; ++i) {
        const float cx = dice.next(0, kWidth), cy = dice.next(0, kHeight), r = dice.next(10, 20);
        Disc d;
        for (int k = 0; k < 24; ++k) {
            const float a = 6.2831853f * static_cast<float>(k) / 24;
            d.points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        d.color = {dice.next(0, 1), dice.next(0, 1), dice.next(0, 1), i % 2 == 0 ? 1.0f : 0.6f};
        out.push_back(std::move(d));
    }
    return out;
}

// The quads of 48 trails as the menu draws them: behind ships in two columns, points about 9
// pixels apart that wander up to 1.75 pixels sideways, 6 pixels wide at the ship narrowing to
// nothing at the oldest point, each quad's alpha the mean of its two points' lives.
std::vector<Disc> trailQuads() {
    Dice dice;
    std::vector<Disc> out;
    for (int ship = 0; ship < 48; ++ship) {
        const float x = ship % 2 == 0 ? 15.0f : 435.0f, y = 30.0f + 16.0f * static_cast<float>(ship);
        const float dir = ship % 2 == 0 ? 1.0f : -1.0f;
        std::vector<engine::Vec2> left, right;
        std::vector<float> lives;
        for (int k = 0; k <= 4; ++k) {
            const float life = 1.0f - 0.23f * static_cast<float>(k) - dice.next(0, 0.05f);
            const engine::Vec2 at{x + dice.next(-1.75f, 1.75f),
                                  y + dir * (9.0f * static_cast<float>(k) + dice.next(0, 2))};
            const float w = 3.0f * std::max(0.0f, life);
            left.push_back({at.x - w, at.y});
            right.push_back({at.x + w, at.y});
            lives.push_back(std::max(0.0f, life));
        }
        for (int k = 0; k < 4; ++k) {
            const auto i = static_cast<std::size_t>(k);
            Disc q{{left[i], right[i], right[i + 1], left[i + 1]},
                   {0.6f, 0.8f, 1.0f, 0.6f * 0.5f * (lives[i] + lives[i + 1])}};
            out.push_back(std::move(q));
        }
    }
    return out;
}

// A line of text-like coverage: 11-pixel letters of upright and crossing strokes with soft
// edges, mostly empty, as a font renders them.
engine::Mask textLine(int letters, int height) {
    engine::Mask m{letters * 11, height, {}};
    m.data.assign(static_cast<std::size_t>(m.width) * static_cast<std::size_t>(m.height), 0);
    for (int y = 2; y < height - 2; ++y) {
        for (int l = 0; l < letters; ++l) {
            const int x = l * 11;
            auto put = [&](int at, std::uint8_t v) { m.data[static_cast<std::size_t>(y * m.width + x + at)] = v; };
            put(1, 90), put(2, 255), put(3, 255), put(4, 90);
            if ((l + y) % 3 != 0) put(7, 160), put(8, 255), put(9, 60);
            if (y == height / 2)
                for (int k = 4; k < 8; ++k) put(k, 255);
        }
    }
    return m;
}

void drawGradient(engine::Raster& r) {
    r.fillVerticalGradient({0, 0, kWidth, kHeight}, {0.3f, 0.5f, 0.8f, 1}, {0.1f, 0.2f, 0.4f, 1});
}

void drawDiscs(engine::Raster& r, const std::vector<Disc>& ds) {
    for (const Disc& d : ds) r.fillPolygon(d.points.data(), d.points.size(), d.color);
}

void drawText(engine::Raster& r, const std::vector<engine::Mask>& lines, const engine::Mask& turned) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        r.drawMask(lines[i], 20, 30 + static_cast<int>(i) * 37, {1, 1, 1, i % 4 == 0 ? 0.7f : 1.0f});
    const float a = 0.26f;  // about 15 degrees
    r.drawMask(turned, engine::Affine{std::cos(a), -std::sin(a), std::sin(a), std::cos(a), 120, 380},
               {1, 0.9f, 0.2f, 1});
}

std::vector<engine::Mask> textLines() {
    std::vector<engine::Mask> out;
    for (int i = 0; i < 20; ++i) out.push_back(textLine(8 + i % 9, 24));
    return out;
}

// `draw` once per iteration on the output, which starts as the background.
template <class Draw>
void measure(benchmark::State& state, Draw draw) {
    engine::Pixels px;
    px.resize(kWidth, kHeight);
    engine::Raster r(px);
    drawGradient(r);
    for (auto _ : state) {
        draw(r);
        benchmark::DoNotOptimize(px.data.data());
    }
}

void BM_RasterGradient(benchmark::State& state) { measure(state, drawGradient); }
BENCHMARK(BM_RasterGradient)->Unit(benchmark::kMicrosecond);

void BM_RasterDiscs(benchmark::State& state) {
    const std::vector<Disc> ds = discs(200);
    measure(state, [&](engine::Raster& r) { drawDiscs(r, ds); });
}
BENCHMARK(BM_RasterDiscs)->Unit(benchmark::kMicrosecond);

void BM_RasterTrails(benchmark::State& state) {
    const std::vector<Disc> quads = trailQuads();
    measure(state, [&](engine::Raster& r) { drawDiscs(r, quads); });
    state.counters["quads"] = static_cast<double>(quads.size());
}
BENCHMARK(BM_RasterTrails)->Unit(benchmark::kMicrosecond);

void BM_RasterText(benchmark::State& state) {
    const std::vector<engine::Mask> lines = textLines();
    const engine::Mask turned = textLine(12, 32);
    measure(state, [&](engine::Raster& r) { drawText(r, lines, turned); });
}
BENCHMARK(BM_RasterText)->Unit(benchmark::kMicrosecond);

// A whole frame: background, two large panels (one translucent) and a large tilted card, the
// discs, the text.
void BM_RasterFrame(benchmark::State& state) {
    const std::vector<Disc> ds = discs(200);
    const std::vector<engine::Mask> lines = textLines();
    const engine::Mask turned = textLine(12, 32);
    const engine::Vec2 card[] = {{60, 250}, {400, 200}, {420, 520}, {80, 570}};
    measure(state, [&](engine::Raster& r) {
        drawGradient(r);
        r.fillRect({0, 0, kWidth, 90}, {0.05f, 0.05f, 0.1f, 1});
        r.fillRect({25, 600, 425, 780}, {0, 0, 0, 0.45f});
        r.fillPolygon(card, 4, {0.95f, 0.9f, 0.8f, 1});
        drawDiscs(r, ds);
        drawText(r, lines, turned);
    });
}
BENCHMARK(BM_RasterFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
