#pragma once
// A small software rasteriser: opaque 32-bit pixels in memory, filled with axis-aligned
// rectangles, vertical gradients, anti-aliased polygons and tinted 8-bit coverage masks
// (text). It is what the desktop draws a frame with, in a window and offscreen alike; it
// knows nothing of scenes (engine/draw/FramePainter turns a DrawList into these calls).
//
// Pixels are 0xAARRGGBB words (SDL's ARGB8888, the usual window surface format) with the
// alpha byte always 0xFF: the picture is opaque, colours with alpha below 1 blend over it.
// Colours are engine::Color on the 0..1 scale, clamped when drawn.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

// A rectangle of whole pixels, half-open: x0 <= x < x1, y0 <= y < y1.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    PixelRect intersect(const PixelRect& o) const;
    // The smallest rectangle holding both (an empty one adds nothing).
    PixelRect unite(const PixelRect& o) const;
    bool operator==(const PixelRect&) const = default;
};

struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> data;  // row after row, `width` words each

    void resize(int w, int h);  // contents undefined afterwards
    std::uint32_t* row(int y) { return data.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
    const std::uint32_t* row(int y) const {
        return data.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
    std::uint32_t at(int x, int y) const { return row(y)[x]; }
    PixelRect bounds() const { return {0, 0, width, height}; }
};

// An 8-bit coverage image (0 transparent, 255 full), such as a rendered line of text.
struct Mask {
    int width = 0, height = 0;
    std::vector<std::uint8_t> data;  // row after row, `width` bytes each
    std::uint8_t at(int x, int y) const {
        return data[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// Output = (a * mx + b * my + tx, c * mx + d * my + ty) for a point (mx, my) of a mask,
// where pixel (i, j) of the mask covers [i, i+1) x [j, j+1).
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// 0xFFRRGGBB of a colour, each channel rounded from 0..1.
std::uint32_t packOpaque(Color c);

class Raster {
public:
    explicit Raster(Pixels& target);

    // Everything drawn afterwards is cut to this rectangle (and always to the pixels).
    void setClip(PixelRect clip);
    PixelRect clip() const { return clip_; }

    // Covers the rectangle; alpha below 1 blends over what is there, alpha 0 draws nothing.
    void fillRect(PixelRect r, Color c);
    // Each row of `r` gets the colour of its centre on a linear run from `top` (at r.y0)
    // to `bottom` (at r.y1), opaque; only the rows and columns inside the clip are written.
    void fillVerticalGradient(PixelRect r, Color top, Color bottom);
    // Fills the polygon through `points` (pixel coordinates, x right, y down; a pixel's
    // centre is at +0.5) by the non-zero rule, any orientation, convex or not. Each pixel
    // gets the exact fraction of its square that the polygon covers (anti-aliased edges, no
    // seams between polygons that share an edge), times the colour's alpha.
    void fillPolygon(const Vec2* points, std::size_t count, Color c);
    // The same polygon's coverage over its box of whole pixels (a small box widened to whole
    // groups of four columns, the added ones empty), as a mask to draw many times:
    // drawMask(mask, x, y, c) then paints exactly what fillPolygon(points, count, c) paints,
    // clipped or not. False (the mask unchanged) when there is nothing to fill, or the box is
    // over 4096 pixels a side or far from the origin.
    bool coverPolygon(const Vec2* points, std::size_t count, Mask& mask, int& x, int& y);

    // The cells of a row of the small polygons' filler that its edges touched: nothing before
    // lo, and from hi on the row's sum stays what it is there (nothing, for a closed outline).
    struct Span {
        int lo, hi;
    };
    // The mask's pixel (i, j) tints output pixel (x + i, y + j) with coverage / 255 × alpha.
    void drawMask(const Mask& mask, int x, int y, Color c);
    // The same under an arbitrary affine map (turned, stretched, scaled): every output pixel
    // whose centre maps back inside the mask takes the bilinear coverage there.
    void drawMask(const Mask& mask, const Affine& toOutput, Color c);

private:
    template <class Cells>
    void sweep(const Vec2* points, std::size_t count, int ox, int oy, PixelRect box, const Cells& cells);
    void accumulateSmall(const Vec2* points, std::size_t count, int ox, int oy, int w, int h);
    void coverSmall(const Vec2* points, std::size_t count, int ox, int oy, Mask& mask);
    void fillSmall(const Vec2* points, std::size_t count, int ox, int oy, int w, int h, Color c);

    Pixels& px_;
    PixelRect clip_;
    // Scratch of the polygon filler, all zero between calls: per pixel of a band of rows, the
    // signed change of coverage (fixed point, summed left to right), and a mark per four
    // pixels that have any, so that the runs between edges are filled whole.
    std::vector<std::uint32_t> delta_;
    std::vector<std::uint8_t> marks_;
    // Scratch of the small polygons' filler (all zero between calls), and the cells each row
    // touched.
    std::vector<float> cells_;
    std::vector<Span> spans_;
};

}  // namespace engine
