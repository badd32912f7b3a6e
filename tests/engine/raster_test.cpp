// The software rasteriser: polygons get the exact covered share of every pixel whatever the
// clip, colours blend per channel, gradients take their rows' centres, masks land where their
// placement puts them, and bad input draws nothing outside the clip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/draw/Raster.h"

using engine::Color;
using engine::Mask;
using engine::PixelRect;
using engine::Pixels;
using engine::Raster;
using engine::Vec2;

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kMarker = 0xFF102030u;  // "not drawn here"

Pixels filled(int w, int h, std::uint32_t c) {
    Pixels p;
    p.resize(w, h);
    std::fill(p.data.begin(), p.data.end(), c);
    return p;
}

using Polygon = std::vector<Vec2>;

// Area of the polygon inside the unit square of pixel (x, y): the outline cut by the square's
// four sides in turn (right for any simple outline, convex or not).
double exactCover(const Polygon& poly, int x, int y) {
    std::vector<Vec2> ring = poly;
    const float lo[2] = {static_cast<float>(x), static_cast<float>(y)};
    for (int side = 0; side < 4 && !ring.empty(); ++side) {
        const int axis = side % 2;
        const bool keepAbove = side < 2;
        const float edge = keepAbove ? lo[axis] : lo[axis] + 1;
        auto coord = [&](Vec2 p) { return axis == 0 ? p.x : p.y; };
        auto inside = [&](Vec2 p) { return keepAbove ? coord(p) >= edge : coord(p) <= edge; };
        std::vector<Vec2> next;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Vec2 a = ring[i], b = ring[(i + 1) % ring.size()];
            if (inside(a)) next.push_back(a);
            if (inside(a) != inside(b)) {
                const float t = (edge - coord(a)) / (coord(b) - coord(a));
                next.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
            }
        }
        ring = std::move(next);
    }
    double twice = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Vec2 a = ring[i], b = ring[(i + 1) % ring.size()];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::fabs(twice) / 2;
}

Polygon circle(float cx, float cy, float r, int corners) {
    Polygon p;
    for (int i = 0; i < corners; ++i) {
        const double a = 2 * 3.14159265358979 * i / corners;
        p.push_back({cx + r * static_cast<float>(std::cos(a)), cy + r * static_cast<float>(std::sin(a))});
    }
    return p;
}

Polygon reversed(Polygon p) {
    std::reverse(p.begin(), p.end());
    return p;
}

// White over black: the blue byte is the coverage in 1/255.
int level(const Pixels& p, int x, int y) { return static_cast<int>(p.at(x, y) & 0xFF); }

struct Shape {
    std::string what;
    Polygon points;
    int size;  // of the square buffer
};

TEST(RasterPolygon, EveryPixelGetsTheExactCoveredShare) {
    const Shape shapes[] = {
        {"square on whole pixels", {{3, 4}, {9, 4}, {9, 11}, {3, 11}}, 16},
        {"square on half pixels", {{3.5f, 4.5f}, {9.5f, 4.5f}, {9.5f, 11.5f}, {3.5f, 11.5f}}, 16},
        {"triangle", {{1.3f, 2.1f}, {14.2f, 5.7f}, {6.6f, 14.9f}}, 16},
        {"triangle the other way round", reversed({{1.3f, 2.1f}, {14.2f, 5.7f}, {6.6f, 14.9f}}), 16},
        {"concave arrow", {{2, 2}, {14, 8}, {2, 14}, {6.5f, 8}}, 16},
        {"L shape", {{1.25f, 1.25f}, {5.5f, 1.25f}, {5.5f, 10}, {14.75f, 10}, {14.75f, 14.5f}, {1.25f, 14.5f}}, 16},
        {"sliver of a triangle", {{0.5f, 7.2f}, {15.5f, 7.9f}, {0.5f, 7.4f}}, 16},
        {"shallow edges over many pixels", {{0.2f, 3}, {15.8f, 5.3f}, {15.1f, 12}, {0.9f, 10.1f}}, 16},
        {"inside one pixel", {{5.2f, 5.1f}, {5.9f, 5.4f}, {5.3f, 5.8f}}, 16},
        {"off the left and the top", {{-6, -3}, {9.5f, 2.5f}, {4.5f, 12}}, 16},
        {"24-corner circle", circle(8.3f, 7.6f, 6.2f, 24), 16},
        // Wider than the filler's sixteen-block steps (64 pixels), taller than its bands of rows.
        {"large circle", reversed(circle(75.5f, 80.25f, 68.4f, 40)), 160},
    };
    for (const Shape& s : shapes) {
        Pixels px = filled(s.size, s.size, kBlack);
        Raster(px).fillPolygon(s.points.data(), s.points.size(), {1, 1, 1, 1});
        for (int y = 0; y < s.size; ++y) {
            for (int x = 0; x < s.size; ++x) {
                const double want = exactCover(s.points, x, y) * 255;
                ASSERT_NEAR(level(px, x, y), want, 0.55) << s.what << " at " << x << "," << y;
                if (want == 0) {
                    ASSERT_EQ(px.at(x, y), kBlack) << s.what << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(RasterPolygon, OverlapsCountOnceByTheNonZeroRule) {
    Pixels px = filled(16, 16, kBlack);
    Raster r(px);
    // A five-pointed star drawn in one stroke: its middle is wound twice and still filled.
    const Polygon star = {{8, 1}, {12.1f, 13.7f}, {1.3f, 5.9f}, {14.7f, 5.9f}, {3.9f, 13.7f}};
    r.fillPolygon(star.data(), star.size(), {1, 1, 1, 1});
    EXPECT_EQ(px.at(8, 8), kWhite);
    // A bow tie: its two lobes wind opposite ways, both fill.
    px = filled(16, 16, kBlack);
    const Polygon bow = {{1, 1}, {15, 15}, {15, 1}, {1, 15}};
    r.fillPolygon(bow.data(), bow.size(), {1, 1, 1, 1});
    EXPECT_EQ(px.at(2, 8), kWhite);
    EXPECT_EQ(px.at(13, 8), kWhite);
    EXPECT_EQ(px.at(8, 2), kBlack);
    // The same square twice round is as full as once, and at half alpha as light as once.
    px = filled(16, 16, kBlack);
    const Polygon twice = {{2, 2}, {10, 2}, {10, 10}, {2, 10}, {2, 2}, {10, 2}, {10, 10}, {2, 10}};
    r.fillPolygon(twice.data(), twice.size(), {1, 1, 1, 0.5f});
    EXPECT_EQ(px.at(5, 5), 0xFF808080u);
    EXPECT_EQ(px.at(10, 5), kBlack);
}

// Two triangles on either side of a slanted diagonal share its pixels without gap or overlap:
// drawn apart (one of them wound the other way), their coverages add up to the whole square's.
TEST(RasterPolygon, TrianglesSharingAnEdgeSplitItsPixelsExactly) {
    const Polygon squares[] = {
        {{1.2f, 1.7f}, {14.6f, 1.7f}, {14.6f, 13.1f}, {1.2f, 13.1f}},
        {{16, 0}, {16, 16}, {0, 16}, {0, 0}},
    };
    for (const Polygon& q : squares) {
        const Polygon one = {q[0], q[1], q[2]}, other = {q[3], q[2], q[0]};
        Pixels a = filled(16, 16, kBlack), b = filled(16, 16, kBlack), whole = filled(16, 16, kBlack);
        Raster(a).fillPolygon(one.data(), 3, {1, 1, 1, 1});
        Raster(b).fillPolygon(other.data(), 3, {1, 1, 1, 1});
        Raster(whole).fillPolygon(q.data(), 4, {1, 1, 1, 1});
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_NEAR(level(a, x, y) + level(b, x, y), level(whole, x, y), 1) << x << "," << y;
    }
}

// The filler must give the same pixels whether a frame is drawn whole or tile by tile, and
// nothing outside the clip: edges left of it still wind the pixels right of them.
TEST(RasterPolygon, AClipCutsThePictureWithoutChangingIt) {
    const Polygon shapes[] = {
        circle(20.3f, 18.7f, 17.5f, 24),
        {{-30, 5.5f}, {60, 12.25f}, {10.5f, 38}, {25, 20}},
        {{-5, -5}, {45, -4}, {44, 45}, {-4, 44}},
    };
    const PixelRect clips[] = {{0, 0, 40, 40}, {13, 9, 27, 30}, {30, 0, 40, 40}, {0, 37, 40, 40}, {5, 5, 6, 6}};
    for (const Polygon& p : shapes) {
        Pixels whole = filled(40, 40, kMarker);
        Raster(whole).fillPolygon(p.data(), p.size(), {0.9f, 0.6f, 0.3f, 0.8f});
        for (const PixelRect& clip : clips) {
            Pixels part = filled(40, 40, kMarker);
            Raster r(part);
            r.setClip(clip);
            r.fillPolygon(p.data(), p.size(), {0.9f, 0.6f, 0.3f, 0.8f});
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 40; ++x) {
                    const bool in = x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1;
                    ASSERT_EQ(part.at(x, y), in ? whole.at(x, y) : kMarker)
                        << "clip " << clip.x0 << "," << clip.y0 << " at " << x << "," << y;
                }
            }
        }
    }
}

// A polygon's coverage mask, made once and drawn anywhere, paints the very pixels its fill
// paints, through any clip and at any alpha; and the same outline moved by whole pixels has the
// same mask, so that a picture that only moves can be drawn from one.
TEST(RasterPolygon, ItsCoverageMaskPaintsWhatItsFillPaints) {
    const Polygon shapes[] = {
        circle(20.3f, 18.7f, 17.5f, 24),
        {{-30, 5.5f}, {60, 12.25f}, {10.5f, 38}, {25, 20}},
        {{3.015625f, 4.5f}, {13.25f, 9.984375f}, {7.5f, 30.046875f}},  // on a grid of 1/64 pixel
        {{5.2f, 5.1f}, {5.9f, 5.4f}, {5.3f, 5.8f}},
    };
    const PixelRect clips[] = {{0, 0, 40, 40}, {13, 9, 27, 30}, {0, 37, 40, 40}};
    for (const Polygon& p : shapes) {
        Mask mask;
        int mx = 0, my = 0;
        Pixels none;
        Raster maker(none);
        ASSERT_TRUE(maker.coverPolygon(p.data(), p.size(), mask, mx, my));
        for (const float alpha : {1.0f, 0.8f, 0.13f}) {
            for (const PixelRect& clip : clips) {
                Pixels fill = filled(40, 40, kMarker), drawn = filled(40, 40, kMarker);
                Raster a(fill), b(drawn);
                a.setClip(clip);
                b.setClip(clip);
                a.fillPolygon(p.data(), p.size(), {0.9f, 0.6f, 0.3f, alpha});
                b.drawMask(mask, mx, my, {0.9f, 0.6f, 0.3f, alpha});
                ASSERT_EQ(fill.data, drawn.data) << p[1].x << " alpha " << alpha << " clip " << clip.x0;
            }
        }
    }
    const Polygon& onGrid = shapes[2];
    Polygon moved = onGrid;
    for (Vec2& v : moved) v = {v.x + 7, v.y - 3};
    Mask a, b;
    int ax = 0, ay = 0, bx = 0, by = 0;
    Pixels scratch;
    Raster r(scratch);
    ASSERT_TRUE(r.coverPolygon(onGrid.data(), 3, a, ax, ay));
    ASSERT_TRUE(r.coverPolygon(moved.data(), 3, b, bx, by));
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(bx - ax, 7);
    EXPECT_EQ(by - ay, -3);
    // Nothing to fill, or too large to keep: no mask.
    const Polygon line = {{2, 2}, {10, 2}};
    const Polygon huge = {{0, 0}, {5000, 0}, {0, 10}};
    EXPECT_FALSE(r.coverPolygon(line.data(), line.size(), a, ax, ay));
    EXPECT_FALSE(r.coverPolygon(huge.data(), huge.size(), a, ax, ay));
}

TEST(RasterPolygon, BadInputDrawsNothingOutsideTheClip) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Polygon nothing[] = {
        {{2, 2}, {10, 2}},                            // two points
        {{2, 2}, {10, 10}, {6, 6}},                   // no area
        {{2, 2}, {nan, 10}, {2, 10}},                 // not a number
        {{2, 2}, {inf, 3}, {2, 10}},                  // infinite
        {{-1e30f, 3}, {1e30f, 3}, {1e30f, 3.0001f}},  // far away, too thin to show
    };
    for (const Polygon& p : nothing) {
        Pixels px = filled(16, 16, kMarker);
        Raster(px).fillPolygon(p.data(), p.size(), {1, 1, 1, 1});
        EXPECT_EQ(std::count(px.data.begin(), px.data.end(), kMarker), 256) << p[1].x;
    }
    // Huge but finite: far-away corners still make a square that covers the clip.
    Pixels px = filled(16, 16, kMarker);
    Raster r(px);
    r.setClip({4, 4, 12, 12});
    const Polygon huge = {{-1e30f, -1e30f}, {1e30f, -1e30f}, {1e30f, 1e30f}, {-1e30f, 1e30f}};
    r.fillPolygon(huge.data(), huge.size(), {1, 1, 1, 1});
    EXPECT_EQ(std::count(px.data.begin(), px.data.end(), kWhite), 64);
    EXPECT_EQ(std::count(px.data.begin(), px.data.end(), kMarker), 256 - 64);
    r.fillPolygon(nullptr, 3, {0, 0, 0, 1});
    EXPECT_EQ(px.at(5, 5), kWhite);
}

TEST(RasterColor, PackingRoundsAndClampsEachChannel) {
    EXPECT_EQ(engine::packOpaque({0, 0, 0, 0}), kBlack);
    EXPECT_EQ(engine::packOpaque({0.2f, 0.4f, 0.6f, 0.5f}), 0xFF336699u);
    EXPECT_EQ(engine::packOpaque({2, -1, 0.5f, 1}), 0xFFFF0080u);
}

TEST(RasterRect, ClipsAndBlendsEachChannelByAlpha) {
    struct Case {
        float alpha;
        std::uint32_t want;
    };
    // (1, 0.5, 0) over 0x204080 at a: each channel src × a + dst × (1 - a), rounded.
    const Case cases[] = {{1, 0xFFFF8000u},     {2, 0xFFFF8000u}, {0.5f, 0xFF906040u},
                          {0.25f, 0xFF585060u}, {0, 0xFF204080u}, {-1, 0xFF204080u}};
    for (const Case& c : cases) {
        Pixels px = filled(16, 16, 0xFF204080u);
        Raster r(px);
        r.setClip({2, 3, 30, 30});
        r.fillRect({-5, -5, 6, 8}, {1, 0.5f, 0, c.alpha});
        EXPECT_EQ(px.at(2, 3), c.want) << c.alpha;
        EXPECT_EQ(px.at(5, 7), c.want) << c.alpha;
        EXPECT_EQ(px.at(1, 5), 0xFF204080u) << "left of the clip";
        EXPECT_EQ(px.at(6, 5), 0xFF204080u) << "right of the rectangle";
        EXPECT_EQ(px.at(4, 8), 0xFF204080u) << "below the rectangle";
    }
    // A translucent polygon blends the same way.
    Pixels px = filled(16, 16, 0xFF204080u);
    const Polygon square = {{1, 1}, {9, 1}, {9, 9}, {1, 9}};
    Raster(px).fillPolygon(square.data(), square.size(), {1, 0.5f, 0, 0.5f});
    EXPECT_EQ(px.at(4, 4), 0xFF906040u);
}

TEST(RasterGradient, EachRowTakesTheColourAtItsCentreInsideTheClipOnly) {
    Pixels px = filled(16, 16, kMarker);
    Raster r(px);
    r.setClip({0, 6, 10, 16});
    r.fillVerticalGradient({2, 4, 14, 12}, {0, 0, 0, 1}, {1, 0.5f, 1, 1});
    for (int y = 6; y < 12; ++y) {
        const float t = (static_cast<float>(y - 4) + 0.5f) / 8;
        EXPECT_EQ(px.at(2, y), engine::packOpaque({t, t * 0.5f, t, 1})) << y;
        EXPECT_EQ(px.at(9, y), px.at(2, y)) << y;
        EXPECT_EQ(px.at(1, y), kMarker) << y;
        EXPECT_EQ(px.at(10, y), kMarker) << "right of the clip";
    }
    EXPECT_EQ(px.at(5, 5), kMarker) << "above the clip";
    EXPECT_EQ(px.at(5, 12), kMarker) << "below the rectangle";
}

Mask maskOf(int w, int h, const std::vector<int>& values) {
    Mask m{w, h, {}};
    for (int v : values) m.data.push_back(static_cast<std::uint8_t>(v));
    return m;
}

// A sparse mask wider than the blit's four-pixel steps: values at odd places, empty steps,
// and a step of full coverage (columns 4 to 7 of row 3).
Mask sparseMask() {
    Mask m{21, 5, std::vector<std::uint8_t>(21 * 5, 0)};
    const int at[][3] = {{0, 0, 255}, {7, 0, 9},   {8, 1, 255}, {13, 1, 128}, {20, 2, 77}, {16, 4, 255},
                         {9, 3, 1},   {4, 3, 255}, {5, 3, 255}, {6, 3, 255},  {7, 3, 255}};
    for (const auto& a : at) m.data[static_cast<std::size_t>(a[1] * 21 + a[0])] = static_cast<std::uint8_t>(a[2]);
    return m;
}

TEST(RasterMask, UprightBlitTintsByCoverageTimesAlphaAndClips) {
    const Mask m = sparseMask();
    for (const float alpha : {1.0f, 0.5f}) {
        Pixels px = filled(24, 8, kBlack);
        Raster r(px);
        r.setClip({0, 0, 22, 8});
        r.drawMask(m, 2, 1, {1, 1, 1, alpha});
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 24; ++x) {
                const bool on = x >= 2 && x < 22 && y >= 1 && y < 6;
                const double want = on ? m.at(x - 2, y - 1) * alpha : 0;
                ASSERT_NEAR(level(px, x, y), want, 0.51) << alpha << " at " << x << "," << y;
            }
        }
    }
    // Off the top left of the pixels: only what lands inside is drawn.
    Pixels px = filled(4, 4, kBlack);
    Raster(px).drawMask(maskOf(3, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90}), -1, -2, {1, 1, 1, 1});
    EXPECT_EQ(level(px, 0, 0), 80);
    EXPECT_EQ(level(px, 1, 0), 90);
    EXPECT_EQ(level(px, 2, 0), 0);
    EXPECT_EQ(level(px, 0, 1), 0);
}

TEST(RasterMask, AffineBlitTurnsAndScalesThePlacement) {
    const Mask m = maskOf(3, 2, {10, 20, 30, 40, 50, 60});
    // A quarter turn clockwise: mask (i, j) lands on output (9 - j, 4 + i), unchanged.
    Pixels px = filled(16, 16, kBlack);
    Raster(px).drawMask(m, engine::Affine{0, -1, 1, 0, 10, 4}, {1, 1, 1, 1});
    int drawn = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int i = y - 4, j = 9 - x;
            const bool on = i >= 0 && i < 3 && j >= 0 && j < 2;
            ASSERT_EQ(level(px, x, y), on ? m.at(i, j) : 0) << x << "," << y;
            drawn += on;
        }
    }
    EXPECT_EQ(drawn, 6);

    // Twice the size: a full 3 × 2 block covers 6 × 4 pixels at (5, 7); the outer ring samples
    // a quarter pixel from the edge, three quarters inside.
    const Mask full = maskOf(3, 2, {255, 255, 255, 255, 255, 255});
    px = filled(16, 16, kBlack);
    Raster(px).drawMask(full, engine::Affine{2, 0, 0, 2, 5, 7}, {1, 1, 1, 1});
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inX = x >= 5 && x < 11, inY = y >= 7 && y < 11;
            const double wx = x == 5 || x == 10 ? 0.75 : 1, wy = y == 7 || y == 10 ? 0.75 : 1;
            ASSERT_NEAR(level(px, x, y), inX && inY ? 255 * wx * wy : 0, 1.01) << x << "," << y;
        }
    }

    // Turned by 30 degrees about a point off the pixels' grid: exactly the pixels whose centres
    // map back inside the mask are drawn, and the middle of a solid mask stays solid.
    const Mask solid{9, 5, std::vector<std::uint8_t>(45, 255)};
    const double turn = 0.5235987755982988;
    const auto cs = static_cast<float>(std::cos(turn)), sn = static_cast<float>(std::sin(turn));
    const engine::Affine turned{cs, -sn, sn, cs, 6.3f, 2.7f};
    px = filled(16, 16, kBlack);
    Raster(px).drawMask(solid, turned, {1, 1, 1, 1});
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const double dx = x + 0.5 - turned.tx, dy = y + 0.5 - turned.ty;
            const double u = cs * dx + sn * dy, v = -sn * dx + cs * dy;
            const bool inside = u >= 0 && u < 9 && v >= 0 && v < 5;
            ASSERT_EQ(px.at(x, y) != kBlack, inside) << x << "," << y;
            if (u >= 0.5 && u <= 8.5 && v >= 0.5 && v <= 4.5) {
                ASSERT_EQ(px.at(x, y), kWhite) << x << "," << y;
            }
        }
    }

    // A map that flattens the mask to a line draws nothing.
    px = filled(16, 16, kBlack);
    Raster(px).drawMask(full, engine::Affine{1, 2, 2, 4, 3, 3}, {1, 1, 1, 1});
    EXPECT_EQ(std::count(px.data.begin(), px.data.end(), kBlack), 256);
}

TEST(RasterRectMaths, IntersectionIsTheCommonPart) {
    EXPECT_EQ((PixelRect{0, 0, 10, 8}.intersect({4, -2, 20, 5})), (PixelRect{4, 0, 10, 5}));
    EXPECT_TRUE((PixelRect{0, 0, 4, 4}.intersect({6, 0, 9, 4})).empty());
}

}  // namespace
