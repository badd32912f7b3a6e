#include "engine/draw/Raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/draw/detail/Round.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

// Full coverage in the polygon filler's fixed point. Coverage changes are summed as unsigned
// words (wrapping is defined), read back as signed: exact for windings up to 2^15.
constexpr std::int32_t kFull = 1 << 16;
// Rows the polygon filler accumulates at a time: keeps its scratch small and in cache.
constexpr int kBandRows = 64;

using detail::ceilInt;
using detail::floorInt;
using detail::nearest;

// 0..1, with NaN as 0.
float unit(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// floor(v) and ceil(v) cut to [lo, hi], for v of any size or NaN.
int floorIn(double v, int lo, int hi) {
    if (!(v > lo)) return lo;
    if (!(v < hi)) return hi;
    return floorInt(v);
}
int ceilIn(double v, int lo, int hi) {
    if (!(v > lo)) return lo;
    if (!(v < hi)) return hi;
    return ceilInt(v);
}

// The pixels of [x0, x1) x [y0, y1) inside `clip`, for coordinates of any size.
PixelRect cut(double x0, double y0, double x1, double y1, const PixelRect& clip) {
    return {floorIn(x0, clip.x0, clip.x1), floorIn(y0, clip.y0, clip.y1), ceilIn(x1, clip.x0, clip.x1),
            ceilIn(y1, clip.y0, clip.y1)};
}

// src over dst with weight a / 255 per channel, rounded; x / 255 as (t + t / 256) / 256 with
// t = x + 128 is exact for every x up to 255 × 255. Red and blue share one word. Weight 0
// keeps dst and 255 gives src, exactly.
struct Ink {
    std::uint32_t rb, g;  // the colour's channels times the weight, plus the rounding half
    std::uint32_t keep;   // 255 - weight

    Ink(std::uint32_t c, std::uint32_t a)
        : rb((c & 0xFF00FFu) * a + 0x800080u), g(((c >> 8) & 0xFFu) * a + 0x80u), keep(255 - a) {}

    std::uint32_t over(std::uint32_t dst) const {
        std::uint32_t rbSum = (dst & 0xFF00FFu) * keep + rb;
        std::uint32_t gSum = ((dst >> 8) & 0xFFu) * keep + g;
        rbSum = ((rbSum + ((rbSum >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
        gSum = (gSum + (gSum >> 8)) >> 8;
        return 0xFF000000u | rbSum | (gSum << 8);
    }
};

#if defined(__SSE2__)
// Four pixels at a time, the same arithmetic on 16-bit lanes: two pixels' four channels each.
struct Ink4 {
    __m128i colour;  // one pixel's channels, twice

    explicit Ink4(std::uint32_t c)
        : colour(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(c)), _mm_setzero_si128())) {}

    // lanes: t = x + 128 with x up to 255 × 255; gives x / 255 rounded
    static __m128i by255(__m128i t) { return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8); }

    // Two pixels (16-bit lanes) with weights `a` (the same in each pixel's four lanes).
    __m128i half(__m128i dst, __m128i a) const {
        const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), a);
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(colour, a), _mm_mullo_epi16(dst, keep));
        return by255(_mm_add_epi16(sum, _mm_set1_epi16(128)));
    }

    // Four pixels, the weights of the first two in aLow, of the last two in aHigh.
    __m128i over(__m128i dst, __m128i aLow, __m128i aHigh) const {
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = half(_mm_unpacklo_epi8(dst, zero), aLow);
        const __m128i high = half(_mm_unpackhi_epi8(dst, zero), aHigh);
        return _mm_or_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    }

    // Four weights in the low 16-bit lanes, each spread over a pixel's four lanes: the first
    // two pixels' in low, the last two's in high.
    static void spread(__m128i four, __m128i& low, __m128i& high) {
        const __m128i pairs = _mm_unpacklo_epi16(four, four);
        low = _mm_unpacklo_epi32(pairs, pairs);
        high = _mm_unpackhi_epi32(pairs, pairs);
    }
    // 16-bit lanes of levels weighted as MaskWeight::of() does one: (level × scale + 2^15) >> 16,
    // the high half of the product plus its low half's top bit. (scale < 2^16)
    static __m128i weighted(__m128i levels, __m128i scale) {
        return _mm_add_epi16(_mm_mulhi_epu16(levels, scale), _mm_srli_epi16(_mm_mullo_epi16(levels, scale), 15));
    }
};
#endif

// Weight 0..255 of a colour's alpha times coverage by a mask byte (0..255).
struct MaskWeight {
    std::uint32_t scale;  // alpha × 2^16
    explicit MaskWeight(float alpha) : scale(static_cast<std::uint32_t>(nearest(unit(alpha) * 65536.0))) {}
    std::uint32_t of(std::uint32_t coverage) const { return (coverage * scale + 32768u) >> 16; }
};

// n pixels of `color`.
void fillRun(std::uint32_t* p, int n, std::uint32_t color) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(static_cast<int>(color));
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), four);
#endif
    for (; i < n; ++i) p[i] = color;
}

// n pixels of `color` with the same weight a (0..255).
void putSpan(std::uint32_t* p, int n, std::uint32_t color, std::uint32_t a) {
    if (n <= 0 || a == 0) return;
    if (a >= 255) {
        fillRun(p, n, color);
        return;
    }
    int i = 0;
#if defined(__SSE2__)
    const Ink4 ink4(color);
    const __m128i weight = _mm_set1_epi16(static_cast<short>(a));
    for (; i + 4 <= n; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(p + i);
        _mm_storeu_si128(at, ink4.over(_mm_loadu_si128(at), weight, weight));
    }
#endif
    const Ink ink(color, a);
    for (; i < n; ++i) p[i] = ink.over(p[i]);
}

// n pixels of `color`, pixel i with weight weight.of(a[i]).
void putEach(std::uint32_t* p, const std::uint8_t* a, int n, std::uint32_t color, const MaskWeight& weight) {
    int i = 0;
    const bool whole = weight.scale == 65536;
#if defined(__SSE2__)
    const Ink4 ink4(color);
    const __m128i scale = _mm_set1_epi16(static_cast<short>(weight.scale));
    for (; i + 4 <= n; i += 4) {
        std::uint32_t four;
        std::memcpy(&four, a + i, 4);
        if (four == 0) continue;
        auto* at = reinterpret_cast<__m128i*>(p + i);
        if (whole && four == 0xFFFFFFFFu) {
            _mm_storeu_si128(at, _mm_set1_epi32(static_cast<int>(color)));
            continue;
        }
        __m128i w = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), _mm_setzero_si128());
        if (!whole) w = Ink4::weighted(w, scale);
        __m128i low, high;
        Ink4::spread(w, low, high);
        _mm_storeu_si128(at, ink4.over(_mm_loadu_si128(at), low, high));
    }
#endif
    for (; i < n; ++i) {
        if (a[i] != 0) p[i] = Ink(color, whole ? a[i] : weight.of(a[i])).over(p[i]);
    }
}

// Coverage 0..255 of a summed signed coverage under the non-zero rule, rounded in single
// precision the same way one pixel at a time as four at a time (255 / 2^16 and every product
// of it with a whole coverage up to 2^16 are exact in a float). A polygon's pixels are this
// level weighted by the colour's alpha (MaskWeight), as a mask's are: a polygon drawn from its
// coverage mask gives the very pixels its fill gives.
std::uint32_t coverLevel(std::uint32_t sum) {
    const float size = std::min(std::fabs(static_cast<float>(static_cast<std::int32_t>(sum))), 65536.0f);
    return static_cast<std::uint32_t>(nearest(size * (255.0f / static_cast<float>(kFull))));
}

#if defined(__SSE2__)
// The same for four sums (32-bit lanes) at once.
__m128i coverLevels(__m128i sums) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 size = _mm_min_ps(_mm_and_ps(_mm_cvtepi32_ps(sums), magnitude), _mm_set1_ps(65536.0f));
    return _mm_cvtps_epi32(_mm_mul_ps(size, _mm_set1_ps(255.0f / static_cast<float>(kFull))));
}
#endif

// Where the filler's coverage goes, one row at a time: blended in a colour into pixels...
struct PaintCells {
    using Cell = std::uint32_t;
    Pixels& px;
    int ox, oy;  // the band's frame in the pixels
    std::uint32_t color;
    MaskWeight weight;
#if defined(__SSE2__)
    Ink4 ink4{color};
#endif

    Cell* row(int y) const { return px.row(y + oy) + ox; }
    void run(Cell* out, int n, std::uint32_t level) const { putSpan(out, n, color, weight.of(level)); }
    void one(Cell* out, std::uint32_t level) const { *out = Ink(color, weight.of(level)).over(*out); }
#if defined(__SSE2__)
    // Four pixels of levels (32-bit lanes), weighted as weight.of() does one.
    void four(Cell* out, __m128i levels) const {
        __m128i w = _mm_packs_epi32(levels, levels);
        if (weight.scale != 65536) w = Ink4::weighted(w, _mm_set1_epi16(static_cast<short>(weight.scale)));
        __m128i low, high;
        Ink4::spread(w, low, high);
        auto* o = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(o, ink4.over(_mm_loadu_si128(o), low, high));
    }
#endif
};

// ... or kept as levels in a coverage mask.
struct MaskCells {
    using Cell = std::uint8_t;
    Mask& mask;
    int ox, oy;  // the band's frame in the mask

    Cell* row(int y) const {
        return mask.data.data() + static_cast<std::size_t>(y + oy) * static_cast<std::size_t>(mask.width) + ox;
    }
    static void run(Cell* out, int n, std::uint32_t level) {
        std::memset(out, static_cast<int>(level), static_cast<std::size_t>(n));
    }
    static void one(Cell* out, std::uint32_t level) { *out = static_cast<Cell>(level); }
#if defined(__SSE2__)
    static void four(Cell* out, __m128i levels) {
        const __m128i zero = _mm_setzero_si128();
        const auto bytes =
            static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(levels, zero), zero)));
        std::memcpy(out, &bytes, 4);
    }
#endif
};

// One band of rows of the polygon filler: the pixel columns [x0, x1) of rows [y0, y0 + rows).
// delta[k] is the change of signed coverage from pixel k - 1 to pixel k of its row, so the sum
// along a row up to pixel k is that pixel's coverage times the winding. Pixels go in blocks
// of four; a block with any change is marked, the others have one coverage throughout.
struct Band {
    std::uint32_t* delta;
    std::uint8_t* marks;
    int x0, x1, y0, rows;

    static int stride(int width) { return (width + 3) & ~3; }                  // of delta, per row
    static int markStride(int width) { return ((width + 3) / 4 + 15) & ~15; }  // of marks, per row

    // One row's changes, at pixels k - x0 in [0, x1 - x0).
    struct Row {
        std::uint32_t* delta;
        std::uint8_t* marks;
        void add(int k, std::int32_t v) {
            delta[k] += static_cast<std::uint32_t>(v);
            marks[k >> 2] = 1;
        }
    };
    Row row(int y) const {
        const auto r = static_cast<std::size_t>(y - y0);
        const int width = x1 - x0;
        return {delta + r * static_cast<std::size_t>(stride(width)),
                marks + r * static_cast<std::size_t>(markStride(width))};
    }

    // The piece of an edge within one row, from x = l to x = r (l <= r), of signed height h in
    // fixed point. Pixel k's coverage gains h times the mean share of its square right of the
    // piece, Q(k): 0 left of the piece, 1 from ceil(r) on; its change is Q(k) - Q(k - 1).
    // Each Q is rounded on its own from the piece's coordinates only, so that the result does
    // not depend on where the box or the clip begins, and the changes add up to exactly h.
    // Changes left of the box are summed into its first column; right of it, they are unseen.
    void addPiece(Row out, double l, double r, std::int32_t h) const {
        if (l >= x1) return;
        // The common pieces here, the rest in addLongPiece (by the same sums, so that a piece
        // comes out the same whichever way it goes).
        if (l >= x0) {
            const int kf = floorInt(l);
            const double first = kf;
            if (r <= first + 1) {
                // Within one pixel column: a trapezoid.
                const std::int32_t part = nearest(h * (first + 1 - 0.5 * (l + r)));
                out.add(kf - x0, part);
                if (kf + 1 < x1) out.add(kf + 1 - x0, h - part);
                return;
            }
            if (r <= first + 2 && kf + 2 < x1 && r - l >= 1e-6) {
                // Across one column boundary: a triangle on either side.
                const double inv = 1 / (r - l), last = first + 2;
                const double head = first + 1 - l, tail = r - last + 1;
                const std::int32_t a = nearest(h * (0.5 * head * head * inv));
                const std::int32_t b = nearest(h * (1 - 0.5 * tail * tail * inv));
                out.add(kf - x0, a);
                out.add(kf + 1 - x0, b - a);
                out.add(kf + 2 - x0, h - b);
                return;
            }
        }
        addLongPiece(out, l, r, h);
    }

    // Any other piece: one that starts left of the box, reaches its right end or crosses more
    // than one column boundary. (Out of line, to keep the common path small.)
    [[gnu::noinline]] void addLongPiece(Row out, double l, double r, std::int32_t h) const {
        if (r <= x0) {
            out.add(0, h);
            return;
        }
        if (r - l < 1e-6) l = r = 0.5 * (l + r);
        // Columns beyond the box by more than one are never written: cut there first.
        const int kf = floorInt(std::max(l, x0 - 2.0)), kc = ceilInt(std::min(r, x1 + 2.0));
        const double first = kf, last = kc;
        if (kc - kf <= 1) {
            // Within one pixel column.
            if (kf < x0) {
                out.add(0, h);
                return;
            }
            const std::int32_t part = nearest(h * (first + 1 - 0.5 * (l + r)));
            out.add(kf - x0, part);
            if (kf + 1 < x1) out.add(kf + 1 - x0, h - part);
            return;
        }
        // Across columns kf..kc: a triangle in the first, straight shares in between, the
        // first's mirror in the column before kc.
        const double inv = 1 / (r - l);
        auto share = [h](double q) { return nearest(h * std::clamp(q, 0.0, 1.0)); };
        std::int32_t before = 0;
        auto put = [&](int k, std::int32_t total) {
            if (k < x0 || k >= x1) return;
            out.add(k - x0, total - before);
            before = total;
        };
        const double head = first + 1 - l, tail = r - last + 1;
        put(kf, share(0.5 * head * head * inv));
        for (int k = std::max(kf + 1, x0), end = std::min(kc - 1, x1); k < end; ++k) {
            const std::int32_t total = share((k + 0.5 - l) * inv);
            out.add(k - x0, total - before);
            before = total;
        }
        put(kc - 1, share(1 - 0.5 * tail * tail * inv));
        put(kc, h);
    }

    // The edge from (ax, ay) to (bx, by), on the rows of the band. A row's share of the edge's
    // height is measured on fixed-point heights of the row's top, bottom and the vertices,
    // so the edges of a closed outline add up to exactly nothing on every row. x along the
    // edge is worked out at each row boundary from the upper end, whatever the band.
    void addEdge(double ax, double ay, double bx, double by) const {
        if (ay == by) return;
        const std::int32_t sign = ay < by ? 1 : -1;
        if (ay > by) std::swap(ax, bx), std::swap(ay, by);
        const int r0 = floorIn(ay, y0, y0 + rows), r1 = ceilIn(by, y0, y0 + rows);
        if (r0 >= r1) return;
        const double dxdy = (bx - ax) / (by - ay);
        const int width = x1 - x0;
        Row out = row(r0);
        double xt = r0 <= ay ? ax : ax + (r0 - ay) * dxdy;
        for (int y = r0; y < r1; ++y) {
            std::int32_t h = kFull;
            if (y <= ay) h -= nearest((ay - y) * kFull);
            double xb;
            if (y + 1 >= by) {
                h -= kFull - nearest((by - y) * kFull);
                xb = bx;
            } else {
                xb = ax + (y + 1 - ay) * dxdy;
            }
            if (h != 0) addPiece(out, std::min(xt, xb), std::max(xt, xb), sign * h);
            xt = xb;
            out.delta += stride(width);
            out.marks += markStride(width);
        }
    }

    // Sums each row left to right into the band's cells of `cells`, leaving the scratch zero
    // again: the marked blocks four pixels at a time, the runs between them whole (a run of
    // no coverage is left as it is).
    template <class Cells>
    void resolve(const Cells& cells) const {
        const int width = x1 - x0, blocks = (width + 3) / 4;
        const auto deltaStride = static_cast<std::size_t>(stride(width));
        const auto markRow = static_cast<std::size_t>(markStride(width));
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
#endif
        std::uint32_t* deltas = delta;
        std::uint8_t* markRowStart = marks;
        for (int y = y0; y < y0 + rows; ++y, deltas += deltaStride, markRowStart += markRow) {
            typename Cells::Cell* out = cells.row(y) + x0;
            std::uint32_t sum = 0;
            int x = 0;  // the pixels before x are done
            for (int group = 0; group < blocks; group += 16) {
                std::uint8_t* at = markRowStart + group;
                std::uint32_t marked = 0;  // a bit per block of the next sixteen
#if defined(__SSE2__)
                const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                marked = ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, zero))) & 0xFFFFu;
                if (marked == 0) continue;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at), zero);
#else
                for (int i = 0; i < 16; ++i) marked |= static_cast<std::uint32_t>(at[i] != 0) << i;
                if (marked == 0) continue;
                std::memset(at, 0, 16);
#endif
                do {
                    const int k = 4 * (group + std::countr_zero(marked));
                    marked &= marked - 1;
                    if (k > x && sum != 0) cells.run(out + x, k - x, coverLevel(sum));
#if defined(__SSE2__)
                    if (k + 4 <= width) {
                        auto* d = reinterpret_cast<__m128i*>(deltas + k);
                        __m128i v = _mm_loadu_si128(d);
                        _mm_storeu_si128(d, zero);
                        v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
                        v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
                        v = _mm_add_epi32(v, _mm_set1_epi32(static_cast<int>(sum)));
                        sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 0xFF)));
                        cells.four(out + k, coverLevels(v));
                        x = k + 4;
                        continue;
                    }
#endif
                    x = std::min(width, k + 4);
                    for (int i = k; i < x; ++i) {
                        sum += deltas[i];
                        deltas[i] = 0;
                        cells.one(out + i, coverLevel(sum));
                    }
                } while (marked != 0);
            }
            if (x < width && sum != 0) cells.run(out + x, width - x, coverLevel(sum));
        }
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

PixelRect PixelRect::unite(const PixelRect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

std::uint32_t packOpaque(Color c) {
    auto byte = [](float v) { return static_cast<std::uint32_t>(nearest(unit(v) * 255.0)); };
    return 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

Raster::Raster(Pixels& target) : px_(target), clip_(target.bounds()) {}

void Raster::setClip(PixelRect clip) { clip_ = clip.intersect(px_.bounds()); }

void Raster::fillRect(PixelRect r, Color c) {
    r = r.intersect(clip_);
    const float alpha = unit(c.a);
    if (r.empty() || alpha <= 0) return;
    const std::uint32_t color = packOpaque(c);
    const auto a = static_cast<std::uint32_t>(nearest(alpha * 255.0));
    for (int y = r.y0; y < r.y1; ++y) putSpan(px_.row(y) + r.x0, r.width(), color, a);
}

void Raster::fillVerticalGradient(PixelRect r, Color top, Color bottom) {
    const PixelRect on = r.intersect(clip_);
    if (on.empty()) return;
    const Color a = top.clamped(), b = bottom.clamped();
    const double h = static_cast<double>(r.y1) - r.y0;  // (in double: any rectangle's height fits)
    for (int y = on.y0; y < on.y1; ++y) {
        const auto t = static_cast<float>((static_cast<double>(y) - r.y0 + 0.5) / h);
        const Color mid = a.mixedWith(b, t);
        fillRun(px_.row(y) + on.x0, on.width(), packOpaque(mid));
    }
}

namespace {

// A polygon's box, and the whole pixel its filler works from: the points are taken relative to
// the whole pixel at the top left of their box, so that a polygon moved by whole pixels (with
// its coordinates on a fine grid) is swept with the very same numbers, wherever it lies.
struct Outline {
    double minX, minY, maxX, maxY;
    int ox = 0, oy = 0;
    bool near = false;  // within 2^24 pixels of the origin (else the frame is the output's)
};

// False when there is nothing to fill: fewer than three points, or one not finite.
bool outlineOf(const Vec2* points, std::size_t count, Outline& o) {
    if (points == nullptr || count < 3) return false;
    o.minX = o.maxX = points[0].x;
    o.minY = o.maxY = points[0].y;
    for (std::size_t i = 0; i < count; ++i) {
        const Vec2 p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        o.minX = std::min<double>(o.minX, p.x), o.maxX = std::max<double>(o.maxX, p.x);
        o.minY = std::min<double>(o.minY, p.y), o.maxY = std::max<double>(o.maxY, p.y);
    }
    // Far-away outlines keep the output's frame (nothing of them is worth a mask).
    constexpr double kNear = 1 << 24;
    o.near = o.minX > -kNear && o.maxX < kNear && o.minY > -kNear && o.maxY < kNear;
    o.ox = o.near ? floorInt(o.minX) : 0;
    o.oy = o.near ? floorInt(o.minY) : 0;
    return true;
}

}  // namespace

// The filler itself: the polygon's coverage over `box` (output pixels, inside the polygon's
// box) into `cells`, band by band, in the outline's frame.
template <class Cells>
void Raster::sweep(const Vec2* points, std::size_t count, int ox, int oy, PixelRect box, const Cells& cells) {
    const int width = box.width();
    const std::size_t deltas = static_cast<std::size_t>(Band::stride(width)) * kBandRows;
    const std::size_t marks = static_cast<std::size_t>(Band::markStride(width)) * kBandRows;
    if (delta_.size() < deltas) delta_.resize(deltas);
    if (marks_.size() < marks) marks_.resize(marks);
    const int x0 = box.x0 - ox, x1 = box.x1 - ox;
    for (int y0 = box.y0 - oy; y0 < box.y1 - oy; y0 += kBandRows) {
        const Band band{delta_.data(), marks_.data(), x0, x1, y0, std::min(kBandRows, box.y1 - oy - y0)};
        for (std::size_t i = 0; i < count; ++i) {
            const Vec2 a = points[i], b = points[i + 1 == count ? 0 : i + 1];
            band.addEdge(static_cast<double>(a.x) - ox, static_cast<double>(a.y) - oy, static_cast<double>(b.x) - ox,
                         static_cast<double>(b.y) - oy);
        }
        band.resolve(cells);
    }
}

// Small polygons, a box of at most kSmall pixels a side (a ship, a trail's quad, an icon): each
// edge's signed area in each row's cells, accumulated in single precision over the box, then
// summed along the rows, four cells at a time. A row's cells run in whole groups of four, at
// least two past the box's right side, where an edge's last share lands; they are all zero
// between calls. Levels are worked out over the whole box whatever the clip, so the polygon's
// pixels are the same drawn whole, clipped, or from its mask.
namespace {

constexpr int kSmall = 32;  // the largest side of a small polygon's box, in pixels

int smallStride(int width) { return (width + 5) & ~3; }

#if defined(__SSE2__)
// The levels of the next four cells of a row whose cells before them summed to `carry` (in
// every lane); the cells are left zero.
__m128i nextLevels(float* cells, __m128& carry) {
    __m128 a = _mm_loadu_ps(cells);
    _mm_storeu_ps(cells, _mm_setzero_ps());
    a = _mm_add_ps(a, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(a), 4)));
    a = _mm_add_ps(a, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(a), 8)));
    a = _mm_add_ps(a, carry);
    carry = _mm_shuffle_ps(a, a, 0xFF);
    const __m128 size = _mm_min_ps(_mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))), _mm_set1_ps(1));
    return _mm_cvtps_epi32(_mm_mul_ps(size, _mm_set1_ps(255)));
}
#endif

}  // namespace

namespace {

// One row's piece of an edge in the small filler: from x to next (in the box's frame, at or
// right of 0) over a height d (signed by the edge's direction). Pixel k gains d times the
// share of its square right of the piece; what lies right of the piece goes to the cell after.
[[gnu::always_inline]] inline void addSmallPiece(float* row, float x, float next, float d, Raster::Span& span) {
    const float x0 = std::min(x, next), x1 = std::max(x, next);
    const auto i0 = static_cast<int>(x0);
    const auto left = static_cast<float>(i0);
    span.lo = std::min(span.lo, i0);
    if (x1 <= left + 1) {
        // Within one column: the share right of the piece's middle.
        const float mid = 0.5f * (x + next) - left;
        row[i0] += d - d * mid;
        row[i0 + 1] += d * mid;
        span.hi = std::max(span.hi, i0 + 1);
        return;
    }
    // Across columns: a triangle in the first and in the last, even steps between.
    const int i1 = ceilInt(x1);
    span.hi = std::max(span.hi, i1);
    const float s = 1 / (x1 - x0), f0 = x0 - left, f1 = x1 - static_cast<float>(i1) + 1;
    const float first = 0.5f * s * (1 - f0) * (1 - f0), last = 0.5f * s * f1 * f1;
    row[i0] += d * first;
    if (i1 == i0 + 2) {
        row[i0 + 1] += d * (1 - first - last);
    } else {
        const float second = s * (1.5f - f0);
        row[i0 + 1] += d * (second - first);
        for (int k = i0 + 2; k < i1 - 1; ++k) row[k] += d * s;
        row[i1 - 1] += d * (1 - second - static_cast<float>(i1 - i0 - 3) * s - last);
    }
    row[i1] += d * last;
}

}  // namespace

void Raster::accumulateSmall(const Vec2* points, std::size_t count, int ox, int oy, int w, int h) {
    const int stride = smallStride(w);
    const std::size_t cells = static_cast<std::size_t>(stride) * static_cast<std::size_t>(h);
    if (cells_.size() < cells) cells_.resize(cells, 0.0f);
    spans_.assign(static_cast<std::size_t>(h), Span{std::numeric_limits<int>::max(), -1});
    const auto fx = static_cast<float>(ox), fy = static_cast<float>(oy);
    for (std::size_t i = 0; i < count; ++i) {
        const Vec2 p = points[i], q = points[i + 1 == count ? 0 : i + 1];
        // In the box's frame: exact, the box's corner being a whole pixel near the points.
        float ax = p.x - fx, ay = p.y - fy, bx = q.x - fx, by = q.y - fy;
        if (ay == by) continue;
        float dir = 1;
        if (ay > by) std::swap(ax, bx), std::swap(ay, by), dir = -1;
        const float dxdy = (bx - ax) / (by - ay);
        const float lo = std::min(ax, bx), hi = std::max(ax, bx);
        // Where the edge crosses the line y = v, kept between its ends.
        auto at = [&](float v) { return std::clamp(ax + (v - ay) * dxdy, lo, hi); };
        int r = floorInt(ay);
        float* row = cells_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
        Span* span = spans_.data() + r;
        const auto top = static_cast<float>(r + 1);
        if (by <= top) {
            addSmallPiece(row, ax, bx, dir * (by - ay), *span);  // within one row
            continue;
        }
        float x = at(top);
        addSmallPiece(row, ax, x, dir * (top - ay), *span);
        // The rows it crosses whole, then the last part.
        const int full = floorInt(by);
        for (++r, row += stride, ++span; r < full; ++r, row += stride, ++span) {
            const float next = at(static_cast<float>(r + 1));
            addSmallPiece(row, x, next, dir, *span);
            x = next;
        }
        if (by > static_cast<float>(full)) addSmallPiece(row, x, bx, dir * (by - static_cast<float>(full)), *span);
    }
}

void Raster::coverSmall(const Vec2* points, std::size_t count, int ox, int oy, Mask& mask) {
    const int w = mask.width, h = mask.height, stride = smallStride(w);
    accumulateSmall(points, count, ox, oy, w, h);
    std::fill(mask.data.begin(), mask.data.end(), 0);
    for (int r = 0; r < h; ++r) {
        const Span span = spans_[static_cast<std::size_t>(r)];
        float* row = cells_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
        std::uint8_t* out = mask.data.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(w);
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        __m128 carry = _mm_setzero_ps();
        for (int i = span.lo & ~3; i <= span.hi; i += 4) {
            // Four bytes at a time (the mask's rows are whole groups of four).
            const __m128i level = nextLevels(row + i, carry);
            if (i >= w) continue;
            const auto bytes =
                static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(level, zero), zero)));
            std::memcpy(out + i, &bytes, 4);
        }
#else
        float sum = 0;
        for (int i = std::max(0, span.lo); i <= span.hi; ++i) {
            sum += row[i];
            row[i] = 0;
            if (i < w) out[i] = static_cast<std::uint8_t>(nearest(std::min(std::fabs(sum), 1.0f) * 255.0f));
        }
#endif
    }
}

// The small filler's levels blended straight into the pixels, inside the clip only.
void Raster::fillSmall(const Vec2* points, std::size_t count, int ox, int oy, int w, int h, Color c) {
    const int stride = smallStride(w);
    accumulateSmall(points, count, ox, oy, w, h);
    const std::uint32_t color = packOpaque(c);
    const MaskWeight weight(unit(c.a));
#if defined(__SSE2__)
    const Ink4 ink4(color);
    const __m128i scale = _mm_set1_epi16(static_cast<short>(weight.scale));
    // Groups of four pixels inside the clip go whole (any past the box's right side have no
    // coverage, so they keep their colours); the others a pixel at a time.
    const int whole0 = clip_.x0 - ox, whole1 = clip_.x1 - ox - 4;
#endif
    for (int r = 0; r < h; ++r) {
        const Span span = spans_[static_cast<std::size_t>(r)];
        float* row = cells_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
        const int y = oy + r;
        const bool shown = y >= clip_.y0 && y < clip_.y1;
        std::uint32_t* out = shown ? px_.row(y) + ox : nullptr;
#if defined(__SSE2__)
        __m128 carry = _mm_setzero_ps();
        for (int i = span.lo & ~3; i <= span.hi; i += 4) {
            const __m128i level = nextLevels(row + i, carry);
            if (!shown) continue;
            const __m128i four = _mm_packs_epi32(level, level);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(four, _mm_setzero_si128())) == 0xFFFF) continue;
            if (i >= whole0 && i <= whole1) {
                const __m128i ws = weight.scale == 65536 ? four : Ink4::weighted(four, scale);
                __m128i low, high;
                Ink4::spread(ws, low, high);
                auto* at = reinterpret_cast<__m128i*>(out + i);
                _mm_storeu_si128(at, ink4.over(_mm_loadu_si128(at), low, high));
                continue;
            }
            alignas(16) std::int32_t levels[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(levels), level);
            for (int k = 0; k < 4 && i + k < w; ++k) {
                const int x = ox + i + k;
                if (x < clip_.x0 || x >= clip_.x1 || levels[k] == 0) continue;
                out[i + k] = Ink(color, weight.of(static_cast<std::uint32_t>(levels[k]))).over(out[i + k]);
            }
        }
#else
        float sum = 0;
        for (int i = std::max(0, span.lo); i <= span.hi; ++i) {
            sum += row[i];
            row[i] = 0;
            const auto level = static_cast<std::uint32_t>(nearest(std::min(std::fabs(sum), 1.0f) * 255.0f));
            const int x = ox + i;
            if (shown && i < w && level != 0 && x >= clip_.x0 && x < clip_.x1)
                out[i] = Ink(color, weight.of(level)).over(out[i]);
        }
#endif
    }
}

void Raster::fillPolygon(const Vec2* points, std::size_t count, Color c) {
    const float alpha = unit(c.a);
    Outline o;
    if (alpha <= 0 || !outlineOf(points, count, o)) return;
    const PixelRect box = cut(o.minX, o.minY, o.maxX, o.maxY, clip_);
    if (box.empty()) return;
    if (o.near) {  // only a near outline's box is in whole-number range
        const int w = ceilInt(o.maxX) - o.ox, h = ceilInt(o.maxY) - o.oy;
        if (w <= kSmall && h <= kSmall) {
            fillSmall(points, count, o.ox, o.oy, w, h, c);
            return;
        }
    }
    sweep(points, count, o.ox, o.oy, box, PaintCells{px_, o.ox, o.oy, packOpaque(c), MaskWeight(alpha)});
}

bool Raster::coverPolygon(const Vec2* points, std::size_t count, Mask& mask, int& x, int& y) {
    Outline o;
    if (!outlineOf(points, count, o) || !o.near) return false;
    const PixelRect box{o.ox, o.oy, ceilInt(o.maxX), ceilInt(o.maxY)};
    constexpr int kLargest = 4096;  // a side, in pixels
    if (box.empty() || box.width() > kLargest || box.height() > kLargest) return false;
    mask.width = box.width();
    mask.height = box.height();
    if (box.width() <= kSmall && box.height() <= kSmall) {
        // Whole groups of four columns (the last ones empty), drawn four pixels at a time.
        mask.width = (mask.width + 3) & ~3;
        mask.data.resize(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height));
        coverSmall(points, count, o.ox, o.oy, mask);
    } else {
        mask.data.assign(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height), 0);
        sweep(points, count, o.ox, o.oy, box, MaskCells{mask, o.ox - box.x0, o.oy - box.y0});
    }
    x = box.x0;
    y = box.y0;
    return true;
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
        putEach(px_.row(py) + r.x0, src, n, color, weight);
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

    // Output to mask: (u, v) = inverse × (X - tx, Y - ty), at output pixel centres.
    const double ua = f.d / det, ub = -f.b / det, va = -f.c / det, vb = f.a / det;
    const std::uint32_t color = packOpaque(c);
    const auto scale = static_cast<std::uint64_t>(nearest(alpha * 65536.0));
    const int mw = mask.width, mh = mask.height;
    auto tap = [&](int i, int j) -> std::uint32_t {
        if (i < 0 || j < 0 || i >= mw || j >= mh) return 0;
        return mask.at(i, j);
    };
    for (int py = r.y0; py < r.y1; ++py) {
        const double dy = py + 0.5 - f.ty;
        const double uRow = ub * dy, vRow = vb * dy;
        // The columns whose centres can map inside the mask, a pixel wider each side than
        // worked out; each pixel is still tested.
        double from = r.x0, to = r.x1;
        auto within = [&](double base, double slope, double size) {
            if (slope == 0) {
                if (!(base >= 0 && base < size)) to = from;
                return;
            }
            double t0 = -base / slope, t1 = (size - base) / slope;
            if (t0 > t1) std::swap(t0, t1);
            from = std::max(from, std::floor(t0 + f.tx - 0.5) - 1);
            to = std::min(to, std::ceil(t1 + f.tx - 0.5) + 2);
        };
        within(uRow, ua, w);
        within(vRow, va, h);
        const int px0 = floorIn(from, r.x0, r.x1), px1 = ceilIn(to, r.x0, r.x1);
        std::uint32_t* out = px_.row(py);
        for (int px = px0; px < px1; ++px) {
            const double dx = px + 0.5 - f.tx;
            const double u = uRow + ua * dx, v = vRow + va * dx;
            if (!(u >= 0 && u < w && v >= 0 && v < h)) continue;
            // Bilinear between the four nearest mask pixel centres, weights in 1/256.
            const std::int32_t su = nearest((u - 0.5) * 256.0), sv = nearest((v - 0.5) * 256.0);
            const int i = su >> 8, j = sv >> 8;
            const std::uint32_t fu = static_cast<std::uint32_t>(su) & 255u, fv = static_cast<std::uint32_t>(sv) & 255u;
            std::uint32_t m00, m10, m01, m11;
            if (i >= 0 && j >= 0 && i + 1 < mw && j + 1 < mh) {
                const std::uint8_t* at = &mask.data[static_cast<std::size_t>(j) * static_cast<std::size_t>(mw) +
                                                    static_cast<std::size_t>(i)];
                m00 = at[0], m10 = at[1], m01 = at[mw], m11 = at[mw + 1];
            } else {
                m00 = tap(i, j), m10 = tap(i + 1, j), m01 = tap(i, j + 1), m11 = tap(i + 1, j + 1);
            }
            if ((m00 | m10 | m01 | m11) == 0) continue;
            const std::uint32_t upper = m00 * (256 - fu) + m10 * fu;
            const std::uint32_t lower = m01 * (256 - fu) + m11 * fu;
            const std::uint32_t cover = upper * (256 - fv) + lower * fv;
            out[px] =
                Ink(color, static_cast<std::uint32_t>((cover * scale + (std::uint64_t{1} << 31)) >> 32)).over(out[px]);
        }
    }
}

}  // namespace engine
