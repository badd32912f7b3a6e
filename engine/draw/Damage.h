#pragma once
// What changed in an output from one frame to the next, for a backend that keeps its pixels
// between frames (a window's surface, the page's canvas) and draws only there.
//
// The output is cut into tiles of kTile pixels. A tile's signature folds in the frame's
// background and then, in drawing order, every item over it (a shape or a label, its box and a
// hash of everything that decides how it looks). A tile whose signature differs from the one
// of the frame shown last is changed; changed() is their runs on each row, stacked where the
// rows below repeat them. A rectangle on whole pixels that covers a tile whole (where its layer
// paints) folds in only its colour, so that a growing or shrinking panel changes only the tiles
// along its edges; an opaque one starts the signature over, since nothing under it shows there.
#include <cstdint>
#include <vector>

#include "engine/draw/DrawList.h"
#include "engine/draw/Raster.h"

namespace engine {

class Damage {
public:
    static constexpr int kTile = 16;
    // Where an item is drawn: the bands around the game's area, the area, or all the output.
    enum class Layer : std::uint8_t { Bands, Area, Overlay };
    struct Item {
        PixelRect box;       // the pixels it may change
        std::uint64_t hash;  // of all that decides them
        Layer layer;
        // A rectangle on whole pixels paints the tiles it covers whole alike wherever it is:
        // what it paints them with (0: not such a rectangle), and whether that hides all under.
        std::uint64_t ink = 0;
        bool opaque = false;
    };

    // A new frame of `list` for an output of that many pixels, with the game's area there.
    void begin(const DrawList& list, int width, int height, PixelRect area);
    // The frame's items, in drawing order.
    void add(const Item& item) { items_.push_back(item); }
    const std::vector<Item>& items() const { return items_; }
    // The rectangles where this frame differs from the one shown last (the whole output the
    // first time, after a size change and after forget(); none when nothing changed); this
    // frame is the one shown from now on.
    const std::vector<PixelRect>& changed();
    // The next frame counts as changed all over.
    void forget() { shown_.clear(); }
    // Whether a box reaches into any of the rectangles changed() gave.
    bool reaches(PixelRect box) const;
    // Of the rectangles changed() gave: which holds the tile at (col, row), or -1.
    int rectAt(int col, int row) const {
        return rectOfTile_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                           static_cast<std::size_t>(col)];
    }

private:
    void sign(const Item& it);
    void collect();

    int width_ = 0, height_ = 0, cols_ = 0, rows_ = 0;
    PixelRect area_;
    bool filledBands_ = false;
    std::vector<Item> items_;
    std::vector<std::uint64_t> tiles_, shown_;
    std::vector<PixelRect> changed_;
    std::vector<std::int16_t> rectOfTile_;
    std::vector<std::size_t> open_, next_;  // scratch of collect()
};

// A whole-pixel box, from points: the pixels their outline's soft edges touch, or, for a
// rectangle along the pixel grid, its pixels exactly.
PixelRect boxOfPoints(const Vec2* p, std::uint32_t n, bool gridRect);

}  // namespace engine
