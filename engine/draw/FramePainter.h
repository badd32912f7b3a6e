#pragma once
// Paints a DrawList into pixels with the software rasteriser: the bars, the background's
// gradient, then the shapes and labels (each text line a coverage mask from a TextMasks
// source) in the list's one drawing order, the overlays after the scene. It keeps the picture between frames and
// repaints only the tiles whose contents changed, so an output that keeps its pixels (a window's surface) is sent only
// what changed, and a still screen costs next to nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/draw/DrawList.h"
#include "engine/draw/Raster.h"
#include "engine/draw/detail/ShapeMasks.h"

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
    explicit FramePainter(TextMasks& text) : text_(text), raster_(pixels_) {}

    // Paints `list` (built for an output of width × height pixels) over the picture of the
    // last frame and returns the rectangles that differ from it: the whole output the first
    // time, after a size change and after forget(); none when nothing changed.
    const std::vector<PixelRect>& paint(const DrawList& list, int width, int height);
    // The picture as painted last.
    const Pixels& pixels() const { return pixels_; }
    // The next paint() starts over on the whole output.
    void forget() { shownTiles_.clear(); }
    // How many shapes' coverage masks are kept for the frames to come.
    std::size_t keptMasks() const { return masks_.masks(); }

private:
    // One mask put somewhere: at whole pixels, or through an affine map.
    struct Piece {
        const Mask* mask;
        bool upright;
        int x, y;
        Affine map;
        Color color;
    };
    // Where an item is drawn: the bands around the game's area, the area, or all the output.
    enum class Layer : std::uint8_t { Bands, Area, Overlay };
    struct Item {
        PixelRect box;
        std::uint64_t hash;
        bool label;
        Layer layer;
        std::uint32_t index;  // into the list's fills(), or the first of pieces_
        std::uint32_t pieces;
        // A rectangle on whole pixels paints the tiles it covers whole alike wherever it is:
        // what it paints them with (0: not such a rectangle), and whether that hides all under.
        std::uint64_t ink = 0;
        bool opaque = false;
        std::uint32_t shape = kNoShape;  // a small polygon: its place in shapes_
    };
    static constexpr std::uint32_t kNoShape = ~0u;
    void layoutLabel(const DrawList::Label& l, Layer layer);
    void paintItem(const DrawList& list, const Item& it);
    // Paints the items of that layer that reach into the clip.
    void paintItems(const DrawList& list, PixelRect clip, Layer layer);
    void computeTiles(const DrawList& list);
    void collectDirtyRects();
    void paintUnder(const DrawList& list, std::size_t rect);
    void paintScene(const DrawList& list);

    TextMasks& text_;
    Pixels pixels_;
    Raster raster_;  // over pixels_, its scratch kept from frame to frame
    PixelRect area_;
    std::vector<PixelRect> bands_;  // scratch: a painted rectangle's parts outside the area
    std::vector<Item> items_;
    std::vector<Piece> pieces_;
    // Small polygons put on a fine grid and drawn from coverage masks where they keep their
    // shape from frame to frame (detail/ShapeMasks.h); the frame's shapes.
    detail::ShapeMasks masks_;
    std::vector<detail::ShapeMasks::Shape> shapes_;
    std::vector<std::string_view> lines_;  // scratch
    static constexpr int kTile = 16;
    int tileCols_ = 0, tileRows_ = 0;
    std::vector<std::uint64_t> tiles_, shownTiles_;
    std::vector<PixelRect> dirty_;
    // This frame's opaque rectangles in the area (items_ indices); per changed rectangle, the
    // item its painting starts from (what lies under an opaque rectangle over all of it is
    // hidden) and the last item painted in it; which changed rectangle each tile is in.
    std::vector<std::uint32_t> opaque_, startAt_, drawnIn_;
    std::vector<std::int16_t> rectOfTile_;
};

}  // namespace engine
