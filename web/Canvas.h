#pragma once
// Draws a DrawList on the page's canvas (a Canvas 2D context, through the JS in Canvas.cpp):
// the whole frame goes over in one call as a list of numbers plus the label texts.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/draw/DrawList.h"

namespace web {

struct CanvasSize {
    int width = 0, height = 0;  // device pixels (CSS size × devicePixelRatio)
    float pixelRatio = 1;
    engine::Insets safe;  // the safe-area insets (env(safe-area-inset-*)), device pixels
};

class Canvas {
public:
    // Fits the canvas's pixels to its size on the page times the device pixel ratio (sharp
    // on HiDPI screens) and returns them, with the screen's safe-area insets.
    CanvasSize fit();
    // Draws the frame unless it would look exactly like the one on the canvas already.
    void draw(const engine::DrawList& list);
    std::int64_t framesDrawn() const { return drawn_; }

private:
    void encode(const engine::DrawList& list);
    std::vector<float> ops_;
    std::string texts_;
    CanvasSize size_;
    std::uint64_t shown_ = 0;
    bool dirty_ = true;
    std::int64_t drawn_ = 0;
};

}  // namespace web
