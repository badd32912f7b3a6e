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
    std::int64_t drawn_ = 0;
};

}  // namespace web
