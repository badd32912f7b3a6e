/*
 * Draws small polygons from cached coverage masks where it can, and fills them otherwise. Within a
 * frame, add() comes first: it snaps a polygon to the grid and appends to points_ and local_,
 * which run in parallel, so one Shape::first serves both. draw() then asks maskFor() for a mask
 * and falls back to filling the same snapped points. frameDone() ends the frame by clearing both
 * lists, so a Shape must not be drawn after it, while entries_, table_ and seen_ carry over.
 */
#include "engine/draw/detail/ShapeMasks.h"

#include <algorithm>
#include <cmath>

#include "engine/draw/Hash.h"
#include "engine/draw/detail/Round.h"

namespace engine::detail {

namespace {

// Shapes this far from the output's origin are filled as they are: on the grid, their points
// stay exact in single precision.
constexpr float kFarthest = 65536;
// Masks kept at most, in bytes, and how many frames an unused one stays.
constexpr std::size_t kMostBytes = 8u << 20;
constexpr std::int64_t kKeptFrames = 120;

}  // namespace

bool ShapeMasks::add(const Vec2* p, std::uint32_t count, Shape& out) {
    if (count < 3) return false;
    float x0 = p[0].x, x1 = x0, y0 = p[0].y, y1 = y0;
    for (std::uint32_t i = 1; i < count; ++i) {
        x0 = std::min(x0, p[i].x), x1 = std::max(x1, p[i].x);
        y0 = std::min(y0, p[i].y), y1 = std::max(y1, p[i].y);
    }
    // (Comparisons that NaN fails.)
    if (!(x0 > -kFarthest && x1 < kFarthest && y0 > -kFarthest && y1 < kFarthest)) return false;
    if (!(x1 - x0 < kLargestSide && y1 - y0 < kLargestSide)) return false;
    // std::min and std::max keep their first argument when the second is NaN, so a NaN past the
    // first point leaves the box looking sound and has to be looked for here.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return false;
    }
    int ox = floorInt(x0), oy = floorInt(y0);
    const auto first = local_.size();
    std::int32_t lowX = kGrid, lowY = kGrid;
    // The nearest step, ties to even: exact in single precision, the point being near its
    // box's corner (adding and taking away 1.5 × 2^23 leaves no fraction bits).
    const auto fx = static_cast<float>(ox), fy = static_cast<float>(oy);
    auto step = [](float v) { return static_cast<std::int32_t>((v + 12582912.0f) - 12582912.0f); };
    for (std::uint32_t i = 0; i < count; ++i) {
        // With a box starting at pixel 10, x = 10.3 gives 19.2 steps, rounds to 19 and is drawn at
        // 10.296875.
        const std::int32_t gx = step((p[i].x - fx) * kGrid);
        const std::int32_t gy = step((p[i].y - fy) * kGrid);
        local_.push_back(gx);
        local_.push_back(gy);
        lowX = std::min(lowX, gx), lowY = std::min(lowY, gy);
    }
    // A point just short of a whole pixel may land on it: the box then starts a pixel later.
    auto shift = [&](std::size_t axis, std::int32_t low, int& origin) {
        // A lowest x of 9.995 has origin 9 and rounds to step 64; it becomes step 0 of pixel 10,
        // giving the same key as a shape that starts at 10 exactly.
        if (low < kGrid) return;
        for (std::size_t k = first + axis; k < local_.size(); k += 2) local_[k] -= kGrid;
        ++origin;
    };
    shift(0, lowX, ox);
    shift(1, lowY, oy);
    out.first = static_cast<std::uint32_t>(points_.size());
    out.count = count;
    out.x = ox;
    out.y = oy;
    out.key = hashBytes(kHashStart, local_.data() + first, (local_.size() - first) * sizeof(std::int32_t));
    for (std::size_t k = first; k < local_.size(); k += 2) {
        points_.push_back({static_cast<float>(ox + local_[k] / static_cast<double>(kGrid)),
                           static_cast<float>(oy + local_[k + 1] / static_cast<double>(kGrid))});
    }
    return true;
}

ShapeMasks::Entry* ShapeMasks::find(std::uint64_t key) {
    const std::size_t wrap = table_.size() - 1;
    // Ends because the table always keeps empty slots.
    for (std::size_t i = key & wrap; table_[i].entry != 0; i = (i + 1) & wrap) {
        if (table_[i].key == key) return &entries_[table_[i].entry - 1];
    }
    return nullptr;
}

void ShapeMasks::place(std::size_t entry) {
    const std::uint64_t key = entries_[entry].key;
    const std::size_t wrap = table_.size() - 1;
    std::size_t i = key & wrap;
    while (table_[i].entry != 0) i = (i + 1) & wrap;
    table_[i] = {key, static_cast<std::uint32_t>(entry + 1)};
}

void ShapeMasks::index() {
    // 31 entries still fit 64 slots; the 32nd needs 66 and doubles the table to 128.
    std::size_t size = 64;
    while (size < 2 * entries_.size() + 2) size *= 2;
    table_.assign(size, Slot{});
    for (std::size_t k = 0; k < entries_.size(); ++k) place(k);
}

const ShapeMasks::Entry* ShapeMasks::maskFor(Raster& raster, const Shape& shape) {
    const std::int32_t* local = local_.data() + static_cast<std::size_t>(shape.first) * 2;
    const std::size_t n = static_cast<std::size_t>(shape.count) * 2;
    if (Entry* e = find(shape.key)) {
        // Equal keys don't prove equal shapes, so the points decide; a shape whose key collides
        // with a kept mask is filled.
        if (e->local.size() != n || !std::equal(e->local.begin(), e->local.end(), local)) return nullptr;
        e->used = frame_;
        return e;
    }
    // The low bits pick the slot and a newcomer overwrites what is there, which merely delays the
    // other shape's mask.
    Sighting& seen = seen_[shape.key & (kSightings - 1)];
    const auto high = static_cast<std::uint32_t>(shape.key >> 32), now = static_cast<std::uint32_t>(frame_);
    if (seen.key != high || seen.frame == ~0u) {
        seen = {high, now};
        return nullptr;
    }
    if (seen.frame == now) return nullptr;  // met in this frame only, so far
    Entry e{shape.key, {}, {}, frame_};
    int x = 0, y = 0;
    if (!raster.coverPolygon(points_.data() + shape.first, shape.count, e.mask, x, y)) return nullptr;
    const std::size_t size = e.mask.data.size() + n * sizeof(std::int32_t);
    // Short of room, masks last used before the previous frame go at once.
    if (bytes_ + size > kMostBytes) forgetUnused(frame_ - 1);
    if (bytes_ + size > kMostBytes) return nullptr;
    e.local.assign(local, local + n);
    bytes_ += size;
    // Once its mask is forgotten, the shape must again be met in two frames.
    seen = {};
    entries_.push_back(std::move(e));
    if (2 * entries_.size() + 2 > table_.size())
        index();
    else
        place(entries_.size() - 1);
    return &entries_.back();
}

void ShapeMasks::draw(Raster& raster, const Shape& shape, Color c) {
    if (const Entry* e = maskFor(raster, shape))
        raster.drawMask(e->mask, shape.x, shape.y, c);
    else
        raster.fillPolygon(points_.data() + shape.first, shape.count, c);
}

void ShapeMasks::forgetUnused(std::int64_t before) {
    const auto unused = [&](const Entry& e) {
        if (e.used >= before) return false;
        bytes_ -= e.mask.data.size() + e.local.size() * sizeof(std::int32_t);
        return true;
    };
    // Erasing shifts the entries behind, so the indices in table_ must be rebuilt.
    if (std::erase_if(entries_, unused) > 0) index();
}

void ShapeMasks::frameDone() {
    points_.clear();
    local_.clear();
    // Checked every 64 frames, so an unused mask goes 121 to 184 frames after its last use.
    if (++frame_ % 64 == 0) forgetUnused(frame_ - kKeptFrames);
}

}  // namespace engine::detail
