#pragma once
// The painter's coverage masks of the small shapes that stay the same from frame to frame (a
// picture that moves without turning or changing size, or stands still): such a shape is drawn
// from its mask, made once, instead of being filled again in every frame that paints it.
//
// A shape's points are first put on a grid of 1/64 pixel (each moves at most 1/128 pixel, so
// an edge pixel changes by a few levels at most), and the shape is always drawn from those
// points, from its mask or filled, with the very same pixels either way
// (Raster::coverPolygon): what a frame shows never depends on what the cache holds. The points
// on the grid, taken from the whole pixel at the top left of their box, are the shape's key: a
// picture at the same size, turn and subpixel phase is the same shape wherever it lies. A mask
// is made when its shape is met again in a later frame, so a shape that changes every frame
// (a trail's quad) never costs one; masks unused for about two seconds of frames go.
#include <cstdint>
#include <vector>

#include "engine/draw/Raster.h"

namespace engine::detail {

class ShapeMasks {
public:
    // A shape of the frame being painted.
    struct Shape {
        std::uint32_t first = 0, count = 0;  // its points on the grid, in points()
        int x = 0, y = 0;                    // the whole pixel at its box's top left
        std::uint64_t key = 0;               // of its points relative to (x, y)
    };
    static constexpr int kGrid = 64;          // grid steps per pixel
    static constexpr int kLargestSide = 256;  // pixels; larger shapes are filled as they are

    // Puts the polygon on the grid as one of this frame's shapes; false (nothing added) when it
    // is no shape for a mask: fewer than three points, not finite, or too large or far away.
    bool add(const Vec2* points, std::uint32_t count, Shape& out);
    const std::vector<Vec2>& points() const { return points_; }
    // Draws a shape of this frame in colour c: from its mask, or by filling its points.
    void draw(Raster& raster, const Shape& shape, Color c);
    // The frame is painted: its shapes go, and masks not used for a while.
    void frameDone();

    std::size_t masks() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }

private:
    struct Entry {
        std::uint64_t key;
        std::vector<std::int32_t> local;  // the points on the grid relative to the shape's (x, y)
        Mask mask;
        std::int64_t used = 0;  // the frame that drew it last
    };
    // A shape met once: the high half of its key, and the frame (its low 32 bits).
    struct Sighting {
        std::uint32_t key = 0;
        std::uint32_t frame = ~0u;
    };
    const Entry* maskFor(Raster& raster, const Shape& shape);
    Entry* find(std::uint64_t key);
    void place(std::size_t entry);  // into table_
    void index();                   // table_ made again over entries_
    void forgetUnused(std::int64_t before);

    std::vector<Vec2> points_;
    std::vector<std::int32_t> local_;  // this frame's shapes' grid points, as in Entry::local
    // The masks kept, and a table of them by key: open addressing, each slot a key and an
    // index into entries_ plus one (0: empty), at most half full.
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t entry = 0;
    };
    std::vector<Entry> entries_;
    std::vector<Slot> table_ = std::vector<Slot>(64);
    // Shapes met once, by a slot of their key: one met again in a later frame gets its mask.
    static constexpr std::size_t kSightings = 4096;  // a power of two
    std::vector<Sighting> seen_ = std::vector<Sighting>(kSightings);
    std::size_t bytes_ = 0;
    std::int64_t frame_ = 0;
};

}  // namespace engine::detail
