#include "engine/Raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Full coverage in the polygon filler's fixed point. Coverage changes are summed as unsigned
// words (wrapping is defined), read back as signed: exact for windings up to 2^15.
constexpr std::int32_t kFull = 1 << 16;
// Rows the polygon filler accumulates at a time: keeps its scratch small and in cache.
constexpr int kBandRows = 64;

// 0..1, with NaN as 0.
float unit(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// Whole pixels from a coordinate of any size, cut to [lo, hi].
int pixelIn(double v, int lo, int hi) {
    if (!(v > lo)) return lo;
    if (!(v < hi)) return hi;
    return static_cast<int>(v);
}

// The pixels of [x0, x1) x [y0, y1) inside `clip`, for coordinates of any size.
PixelRect cut(double x0, double y0, double x1, double y1, const PixelRect& clip) {
    return {pixelIn(std::floor(x0), clip.x0, clip.x1), pixelIn(std::floor(y0), clip.y0, clip.y1),
            pixelIn(std::ceil(x1), clip.x0, clip.x1), pixelIn(std::ceil(y1), clip.y0, clip.y1)};
}

// src over dst with weight a / 255 per channel, rounded; x / 255 as (t + t / 256) / 256 with
// t = x + 128 is exact for every x up to 255 × 255. Red and blue share one word.
struct Ink {
    std::uint32_t color;  // 0xFFRRGGBB
    std::uint32_t rb, g;  // its channels times the weight, plus the rounding half
    std::uint32_t keep;   // 255 - weight

    Ink(std::uint32_t c, std::uint32_t a)
        : color(c), rb((c & 0xFF00FFu) * a + 0x800080u), g(((c >> 8) & 0xFFu) * a + 0x80u), keep(255 - a) {}

    std::uint32_t over(std::uint32_t dst) const {
        std::uint32_t rbSum = (dst & 0xFF00FFu) * keep + rb;
        std::uint32_t gSum = ((dst >> 8) & 0xFFu) * keep + g;
        rbSum = ((rbSum + ((rbSum >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
        gSum = (gSum + (gSum >> 8)) >> 8;
        return 0xFF000000u | rbSum | (gSum << 8);
    }
};

// One pixel of `color` with weight a (0..255).
void putPixel(std::uint32_t& p, std::uint32_t color, std::uint32_t a) {
    if (a >= 255)
        p = color;
    else if (a > 0)
        p = Ink(color, a).over(p);
}

// n pixels of `color` with the same weight a (0..255).
void putSpan(std::uint32_t* p, int n, std::uint32_t color, std::uint32_t a) {
    if (n <= 0 || a == 0) return;
    if (a >= 255) {
        std::fill_n(p, n, color);
        return;
    }
    const Ink ink(color, a);
    for (int i = 0; i < n; ++i) p[i] = ink.over(p[i]);
}

// Weight 0..255 of a colour's alpha times coverage by a mask byte (0..255).
struct MaskWeight {
    std::uint32_t scale;  // alpha × 2^16
    explicit MaskWeight(float alpha) : scale(static_cast<std::uint32_t>(std::lrint(unit(alpha) * 65536.0f))) {}
    std::uint32_t of(std::uint32_t coverage) const { return (coverage * scale + 32768u) >> 16; }
};

// x ↦ ∫ clamp(w, 0, 1) dw from 0 to x: the share of a pixel column right of an edge piece
// is a difference of two of these.
double ramp(double x) {
    if (x <= 0) return 0;
    return x < 1 ? 0.5 * x * x : x - 0.5;
}

// One band of rows of the polygon filler: the pixel columns [x0, x1) of rows [y0, y0 + rows).
// delta[k] is the change of signed coverage from pixel k - 1 to pixel k of its row, so the sum
// along a row up to pixel k is that pixel's coverage times the winding.
struct Band {
    std::uint32_t* delta;
    std::uint64_t* touched;
    int words;  // of `touched` per row
    int x0, x1, y0, rows;

    // Changes left of the box are summed into its first column; right of it, they are unseen.
    void add(int row, int x, std::int32_t v) {
        if (x >= x1 || v == 0) return;
        const int k = std::max(x, x0) - x0;
        const int r = row - y0;
        delta[static_cast<std::size_t>(r) * static_cast<std::size_t>(x1 - x0) + static_cast<std::size_t>(k)] +=
            static_cast<std::uint32_t>(v);
        touched[static_cast<std::size_t>(r) * static_cast<std::size_t>(words) + static_cast<std::size_t>(k >> 6)] |=
            std::uint64_t{1} << (k & 63);
    }

    // The piece of an edge within one row, from x = l to x = r (l <= r), of signed height h in
    // fixed point. Pixel k gains h times the mean share of its column right of the piece:
    // (ramp(k + 1 - l) - ramp(k + 1 - r)) / (r - l), which is 0 left of the piece and 1 right
    // of it. Each pixel's total is rounded on its own, from the piece's coordinates only, so
    // that the result does not depend on where the box or the clip begins, and the changes
    // along the row add up to exactly h.
    void addPiece(int row, double l, double r, std::int32_t h) {
        if (l >= x1) return;
        if (r <= x0) {
            add(row, x0, h);
            return;
        }
        if (r - l < 1e-6) l = r = 0.5 * (l + r);
        const double first = std::floor(l), last = std::ceil(r);
        if (last - first <= 1) {
            // Within one pixel column: a trapezoid.
            const auto k = static_cast<int>(first);
            const auto part = static_cast<std::int32_t>(std::lrint(h * (first + 1 - 0.5 * (l + r))));
            add(row, k, part);
            add(row, k + 1, h - part);
            return;
        }
        const double inv = 1 / (r - l);
        const int from = pixelIn(first, x0, x1 - 1), to = pixelIn(last, x0, x1 - 1);
        std::int32_t before = 0;
        for (int k = from; k <= to; ++k) {
            std::int32_t total = h;
            if (k < last) {
                const double share = (ramp(k + 1 - l) - ramp(k + 1 - r)) * inv;
                total = static_cast<std::int32_t>(std::lrint(h * std::clamp(share, 0.0, 1.0)));
            }
            add(row, k, total - before);
            before = total;
        }
    }

    // The edge from (ax, ay) to (bx, by), on the rows of the band. A row's share of the edge's
    // height is measured on fixed-point heights of the row's top, bottom and the vertices,
    // so the edges of a closed outline add up to exactly nothing on every row.
    void addEdge(double ax, double ay, double bx, double by) {
        if (ay == by) return;
        const std::int32_t sign = ay < by ? 1 : -1;
        if (ay > by) std::swap(ax, bx), std::swap(ay, by);
        const int r0 = pixelIn(std::floor(ay), y0, y0 + rows), r1 = pixelIn(std::ceil(by), y0, y0 + rows);
        if (r0 >= r1) return;
        const double dxdy = (bx - ax) / (by - ay);
        for (int row = r0; row < r1; ++row) {
            const double top = std::max<double>(row, ay), bottom = std::min<double>(row + 1, by);
            const auto h =
                static_cast<std::int32_t>(std::lrint((bottom - row) * kFull) - std::lrint((top - row) * kFull));
            if (h == 0) continue;
            const double xt = top == ay ? ax : ax + (top - ay) * dxdy;
            const double xb = bottom == by ? bx : ax + (bottom - ay) * dxdy;
            addPiece(row, std::min(xt, xb), std::max(xt, xb), sign * h);
        }
    }
};

// Weight 0..255 of a summed signed coverage under the non-zero rule, times alpha.
struct CoverWeight {
    std::uint64_t scale;  // alpha × 255 × 2^16
    explicit CoverWeight(float alpha) : scale(static_cast<std::uint64_t>(std::lrint(alpha * 255.0 * 65536.0))) {}
    std::uint32_t of(std::uint32_t sum) const {
        const std::uint32_t size = static_cast<std::int32_t>(sum) < 0 ? 0u - sum : sum;
        const std::uint64_t cover = std::min<std::uint32_t>(size, kFull);
        return static_cast<std::uint32_t>((cover * scale + (std::uint64_t{1} << 31)) >> 32);
    }
};

}  // namespace

void Pixels::resize(int w, int h) {
    width = std::max(0, w);
    height = std::max(0, h);
    data.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

PixelRect PixelRect::intersect(const PixelRect& o) const {
    PixelRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    r.x1 = std::max(r.x1, r.x0);
    r.y1 = std::max(r.y1, r.y0);
    return r;
}

std::uint32_t packOpaque(Color c) {
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::lrint(unit(v) * 255.0f)); };
    return 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

Raster::Raster(Pixels& target) : px_(target), clip_(target.bounds()) {}

void Raster::setClip(PixelRect clip) { clip_ = clip.intersect(px_.bounds()); }

void Raster::fillRect(PixelRect r, Color c) {
    r = r.intersect(clip_);
    const float alpha = unit(c.a);
    if (r.empty() || alpha <= 0) return;
    const std::uint32_t color = packOpaque(c);
    const auto a = static_cast<std::uint32_t>(std::lrint(alpha * 255.0f));
    for (int y = r.y0; y < r.y1; ++y) putSpan(px_.row(y) + r.x0, r.width(), color, a);
}

void Raster::fillVerticalGradient(PixelRect r, Color top, Color bottom) {
    const PixelRect on = r.intersect(clip_);
    if (on.empty()) return;
    const Color a = top.clamped(), b = bottom.clamped();
    const float h = static_cast<float>(r.height());
    for (int y = on.y0; y < on.y1; ++y) {
        const float t = (static_cast<float>(y - r.y0) + 0.5f) / h;
        const Color mid{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
        std::fill_n(px_.row(y) + on.x0, on.width(), packOpaque(mid));
    }
}

void Raster::fillPolygon(const Vec2* points, std::size_t count, Color c) {
    const float alpha = unit(c.a);
    if (points == nullptr || count < 3 || alpha <= 0) return;
    double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (std::size_t i = 0; i < count; ++i) {
        const Vec2 p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        minX = std::min<double>(minX, p.x), maxX = std::max<double>(maxX, p.x);
        minY = std::min<double>(minY, p.y), maxY = std::max<double>(maxY, p.y);
    }
    const PixelRect box = cut(minX, minY, maxX, maxY, clip_);
    if (box.empty()) return;

    const int width = box.width(), words = (width + 63) / 64;
    const std::size_t deltas = static_cast<std::size_t>(width) * kBandRows;
    const std::size_t bits = static_cast<std::size_t>(words) * kBandRows;
    if (delta_.size() < deltas) delta_.resize(deltas);
    if (touched_.size() < bits) touched_.resize(bits);
    const std::uint32_t color = packOpaque(c);
    const CoverWeight weight(alpha);

    for (int y0 = box.y0; y0 < box.y1; y0 += kBandRows) {
        Band band{delta_.data(), touched_.data(), words, box.x0, box.x1, y0, std::min(kBandRows, box.y1 - y0)};
        for (std::size_t i = 0; i < count; ++i) {
            const Vec2 a = points[i], b = points[i + 1 == count ? 0 : i + 1];
            band.addEdge(a.x, a.y, b.x, b.y);
        }
        // Sum each row left to right: the runs between touched pixels have one coverage and
        // are filled whole. The scratch is left zero again.
        for (int r = 0; r < band.rows; ++r) {
            std::uint32_t* out = px_.row(y0 + r) + box.x0;
            std::uint32_t* delta = band.delta + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
            std::uint64_t* touched = band.touched + static_cast<std::size_t>(r) * static_cast<std::size_t>(words);
            std::uint32_t sum = 0;
            int x = 0;
            for (int w = 0; w < words; ++w) {
                std::uint64_t bitsLeft = touched[w];
                touched[w] = 0;
                while (bitsLeft != 0) {
                    const int k = w * 64 + std::countr_zero(bitsLeft);
                    bitsLeft &= bitsLeft - 1;
                    if (k > x && sum != 0) putSpan(out + x, k - x, color, weight.of(sum));
                    sum += delta[k];
                    delta[k] = 0;
                    putPixel(out[k], color, weight.of(sum));
                    x = k + 1;
                }
            }
            if (sum != 0) putSpan(out + x, width - x, color, weight.of(sum));
        }
    }
}

void Raster::drawMask(const Mask& mask, int x, int y, Color c) {
    const float alpha = unit(c.a);
    if (mask.width <= 0 || mask.height <= 0 || alpha <= 0) return;
    if (mask.data.size() < static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height)) return;
    const PixelRect r = cut(x, y, static_cast<double>(x) + mask.width, static_cast<double>(y) + mask.height, clip_);
    if (r.empty()) return;
    const std::uint32_t color = packOpaque(c);
    const MaskWeight weight(alpha);
    const int n = r.width();
    for (int py = r.y0; py < r.y1; ++py) {
        const std::uint8_t* src = &mask.data[static_cast<std::size_t>(py - y) * static_cast<std::size_t>(mask.width) +
                                             static_cast<std::size_t>(r.x0 - x)];
        std::uint32_t* out = px_.row(py) + r.x0;
        for (int i = 0; i < n;) {
            // Text is mostly empty: step over eight clear bytes at once.
            if (i + 8 <= n) {
                std::uint64_t eight;
                std::memcpy(&eight, src + i, 8);
                if (eight == 0) {
                    i += 8;
                    continue;
                }
            }
            if (src[i] != 0) putPixel(out[i], color, weight.of(src[i]));
            ++i;
        }
    }
}

void Raster::drawMask(const Mask& mask, const Affine& toOutput, Color c) {
    const float alpha = unit(c.a);
    if (mask.width <= 0 || mask.height <= 0 || alpha <= 0) return;
    if (mask.data.size() < static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height)) return;
    const Affine& f = toOutput;
    const double det = static_cast<double>(f.a) * f.d - static_cast<double>(f.b) * f.c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12 || !std::isfinite(f.tx) || !std::isfinite(f.ty)) return;

    const double w = mask.width, h = mask.height;
    const double xs[4] = {0, w, 0, w}, ys[4] = {0, 0, h, h};
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (int k = 0; k < 4; ++k) {
        const double x = f.a * xs[k] + f.b * ys[k] + f.tx, y = f.c * xs[k] + f.d * ys[k] + f.ty;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    const PixelRect r = cut(x0, y0, x1, y1, clip_);
    if (r.empty()) return;

    // Output to mask: (u, v) = inverse × (X - tx, Y - ty).
    const double ua = f.d / det, ub = -f.b / det, va = -f.c / det, vb = f.a / det;
    const std::uint32_t color = packOpaque(c);
    const std::uint64_t scale = std::lrint(alpha * 65536.0f);
    auto tap = [&](int i, int j) -> std::uint32_t {
        if (i < 0 || j < 0 || i >= mask.width || j >= mask.height) return 0;
        return mask.at(i, j);
    };
    for (int py = r.y0; py < r.y1; ++py) {
        const double dy = py + 0.5 - f.ty;
        const double uRow = ub * dy, vRow = vb * dy;
        std::uint32_t* out = px_.row(py);
        for (int px = r.x0; px < r.x1; ++px) {
            const double dx = px + 0.5 - f.tx;
            const double u = uRow + ua * dx, v = vRow + va * dx;
            if (!(u >= 0 && u < w && v >= 0 && v < h)) continue;
            // Bilinear between the four nearest mask pixel centres, weights in 1/256.
            const double su = u - 0.5, sv = v - 0.5;
            const double iu = std::floor(su), iv = std::floor(sv);
            const auto i = static_cast<int>(iu), j = static_cast<int>(iv);
            const auto fu = static_cast<std::uint32_t>(std::lrint((su - iu) * 256.0));
            const auto fv = static_cast<std::uint32_t>(std::lrint((sv - iv) * 256.0));
            const std::uint32_t upper = tap(i, j) * (256 - fu) + tap(i + 1, j) * fu;
            const std::uint32_t lower = tap(i, j + 1) * (256 - fu) + tap(i + 1, j + 1) * fu;
            const std::uint32_t cover = upper * (256 - fv) + lower * fv;
            if (cover == 0) continue;
            putPixel(out[px], color, static_cast<std::uint32_t>((cover * scale + (std::uint64_t{1} << 31)) >> 32));
        }
    }
}

}  // namespace engine
