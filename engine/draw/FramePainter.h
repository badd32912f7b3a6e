#pragma once
// Paints a DrawList into pixels with the software rasteriser: the bars, the background's
// gradient, then the shapes and labels (each text line a coverage mask from a TextMasks
// source) in the list's one drawing order, the overlays after the scene. It keeps the picture
// between frames and repaints only the tiles whose contents changed (engine/draw/Damage.h), so
// an output that keeps its pixels (a window's surface) is sent only what changed, and a still
// screen costs next to nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/draw/Damage.h"
#include "engine/draw/DrawList.h"
#include "engine/draw/Raster.h"

namespace engine {

// The font: one line of text (no line breaks) at an em size of `px` whole pixels, as
// coverage. The mask's vertical middle is the line's middle; its width is the line's advance.
// Null when the text cannot be rendered. A mask stays valid until frameDone().
class TextMasks {
public:
    virtual ~TextMasks() = default;
    virtual const Mask* line(std::string_view text, int px) = 0;
    // The frame is painted: masks not used for a while may go.
    virtual void frameDone() {}
};

class FramePainter {
public:
    explicit FramePainter(TextMasks& text);
    ~FramePainter();
    FramePainter(const FramePainter&) = delete;
    FramePainter& operator=(const FramePainter&) = delete;

    // Paints `list` (built for an output of width × height pixels) over the picture of the
    // last frame and returns the rectangles that differ from it: the whole output the first
    // time, after a size change and after forget(); none when nothing changed.
    const std::vector<PixelRect>& paint(const DrawList& list, int width, int height);
    // The picture as painted last.
    const Pixels& pixels() const { return pixels_; }
    // The next paint() starts over on the whole output.
    void forget() { damage_.forget(); }
    // How many shapes' coverage masks are kept for the frames to come.
    std::size_t keptMasks() const;

private:
    // One mask put somewhere: at whole pixels, or through an affine map.
    struct Piece {
        const Mask* mask;
        bool upright;
        int x, y;
        Affine map;
        Color color;
    };
    using Layer = Damage::Layer;
    // How an item of the frame is drawn (its box and layer are the damage's item of its index).
    struct Draw {
        bool label;
        std::uint32_t index;  // into the list's fills(), or the first of pieces_
        std::uint32_t pieces;
        std::uint32_t shape = kNoShape;  // a small polygon: its place in the frame's shapes
    };
    static constexpr std::uint32_t kNoShape = ~0u;
    void layoutLabel(const DrawList::Label& l, Layer layer);
    void paintItem(const DrawList& list, std::size_t i);
    // Paints the items of that layer that reach into the clip.
    void paintItems(const DrawList& list, PixelRect clip, Layer layer);
    void collectItems(const DrawList& list);
    void paintUnder(const DrawList& list, std::size_t rect);
    void paintScene(const DrawList& list);

    TextMasks& text_;
    Pixels pixels_;
    Raster raster_;  // over pixels_, its scratch kept from frame to frame
    PixelRect area_;
    std::vector<PixelRect> bands_;                   // scratch: a painted rectangle's parts outside the area
    Damage damage_;                                  // the frame's items, and what changed
    std::vector<Draw> draws_;                        // how each of them is drawn
    const std::vector<PixelRect>* dirty_ = nullptr;  // what changed, in damage_
    std::vector<Piece> pieces_;
    // Small polygons put on a fine grid and drawn from coverage masks where they keep their
    // shape from frame to frame (the wing's own detail/ShapeMasks.h), and the frame's shapes.
    struct Masks;
    std::unique_ptr<Masks> masks_;
    std::vector<std::string_view> lines_;  // scratch
    // This frame's opaque rectangles in the area (item indices); per changed rectangle, the
    // item its painting starts from (what lies under an opaque rectangle over all of it is
    // hidden) and the last item painted in it.
    std::vector<std::uint32_t> opaque_, startAt_, drawnIn_;
};

}  // namespace engine
