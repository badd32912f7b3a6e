#pragma once
// Draws a DrawList on the page's canvas (a Canvas 2D context, through the JS in Canvas.cpp).
// The canvas keeps its pixels from frame to frame, so only what changed is drawn again: the
// frame's shapes and labels go through the same tile signatures as the desktop's painter
// (engine/draw/Damage.h), and of the frame only the items that reach into the changed
// rectangles go over, in one call, as a list of numbers plus the label texts, drawn clipped to
// those rectangles. Labels are drawn from bitmaps the page keeps while their text, size and
// colour stay (their alpha, turn and stretch applied as they are drawn).
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/draw/Damage.h"
#include "engine/draw/DrawList.h"

namespace web {

struct CanvasSize {
    int width = 0, height = 0;  // device pixels (CSS size × devicePixelRatio)
    float pixelRatio = 1;
    engine::Insets safe;  // the safe-area insets (env(safe-area-inset-*)), device pixels
};

class Canvas {
public:
    Canvas();
    // Fits the canvas's pixels to its size on the page times the device pixel ratio (sharp
    // on HiDPI screens) and returns them, with the screen's safe-area insets.
    CanvasSize fit();
    // Draws what changed since the frame on the canvas (nothing when nothing did).
    void draw(const engine::DrawList& list);
    std::int64_t framesDrawn() const { return drawn_; }

private:
    void mark(const engine::DrawList& list);
    engine::PixelRect labelBox(const engine::DrawList::Label& l);
    static float lineWidth(std::string_view line, int px);
    // The operations of one rectangle drawn, with the layer clip they are under now (only
    // where the rectangle reaches over the edge between the bands and the area) and whether the
    // veils over the bands are drawn yet.
    // A fill of this frame that may be drawn from a kept bitmap (key 0: it may not).
    struct FrameShape {
        std::uint64_t key = 0;
        int x = 0, y = 0, w = 0, h = 0;      // its bitmap's place and size, whole pixels
        std::uint32_t first = 0, count = 0;  // its points on the grid, in grid_
        engine::Color colour;
    };
    struct Kept {
        std::uint32_t id;   // the page's bitmap, 0: not made yet
        std::int64_t seen;  // the frame it was last met in
    };
    void shapeOf(const engine::Vec2* p, std::uint32_t n, bool gridRect, engine::Color color, engine::PixelRect& box);
    struct Stream;
    bool drawShape(Stream& s, FrameShape& shape);
    void forgetShapes();
    struct Stream {
        engine::PixelRect rect;
        std::vector<float> ops;
        int clip = 0;
        bool veiled = false;
        std::size_t from = 0;  // the first item drawn: what lies under an opaque one over all is hidden
    };
    static void cutTo(Stream& s, int to, const engine::PixelRect& area);
    void encode(const engine::DrawList& list, std::vector<engine::PixelRect> rects);

    std::vector<float> ops_;
    std::vector<Stream> streams_;  // of the rectangles drawn, kept from frame to frame
    std::string texts_;
    CanvasSize size_;
    engine::Damage damage_;
    std::vector<FrameShape> frameShapes_;  // of this frame's items, in order
    std::vector<std::int32_t> grid_;       // their points on the grid
    std::unordered_map<std::uint64_t, Kept> kept_;
    std::vector<std::uint32_t> forgotten_;  // bitmaps the page may drop
    std::uint32_t nextId_ = 1;
    std::int64_t frame_ = 0;
    std::size_t shapeMakesAt_ = 0;  // where in the first rectangle's operations bitmaps are made
    std::int64_t drawn_ = 0;
};

}  // namespace web
