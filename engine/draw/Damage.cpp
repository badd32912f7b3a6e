/*
 * Finds the rectangles of an output that differ from the frame shown last. Each frame runs
 * begin(), add() for its items in drawing order, then changed() once, because signing folds into
 * the tile values that begin() set up. changed() compares the new signatures with the kept ones
 * and keeps the new ones in their place. After that, rectAt() and reaches() answer from the
 * rectangles it found.
 */
#include "engine/draw/Damage.h"

#include <algorithm>
#include <cmath>

#include "engine/draw/Hash.h"
#include "engine/draw/detail/Round.h"

namespace engine {

using detail::toPixel;

// Needs at least one point. The right and bottom edges are exclusive: x from 2.3 to 5.0 gives 2 to
// 6 with soft edges, but 2 to 5 on the grid.
PixelRect boxOfPoints(const Vec2* p, std::uint32_t n, bool gridRect) {
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (std::uint32_t i = 1; i < n; ++i) {
        x0 = std::min(x0, p[i].x), x1 = std::max(x1, p[i].x);
        y0 = std::min(y0, p[i].y), y1 = std::max(y1, p[i].y);
    }
    if (gridRect)
        return {toPixel(std::round(x0)), toPixel(std::round(y0)), toPixel(std::round(x1)), toPixel(std::round(y1))};
    // Soft edges touch the pixels the outline passes through.
    return {toPixel(std::floor(x0)), toPixel(std::floor(y0)), toPixel(std::floor(x1)) + 1, toPixel(std::floor(y1)) + 1};
}

void Damage::begin(const DrawList& list, int width, int height, PixelRect area) {
    // Widths 97 and 100 both make 7 columns, so the tile count compared in collect() would miss
    // such a resize.
    if (width != width_ || height != height_) shown_.clear();
    width_ = width, height_ = height;
    cols_ = (width + kTile - 1) / kTile;
    rows_ = (height + kTile - 1) / kTile;
    area_ = area;
    filledBands_ = list.filledBands();
    items_.clear();
    // Each tile starts from this value, so a new background or veil changes them all, except where
    // an opaque rectangle starts the signature over.
    std::uint64_t base = kHashStart;
    base = hashValue(base, area);
    base = hashValue(base, list.bars());
    base = hashValue(base, list.top());
    base = hashValue(base, list.bottom());
    base = hashValue(base, list.covered());
    for (const Color& veil : list.veils()) base = hashValue(base, veil);
    tiles_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), base);
}

void Damage::sign(const Item& it) {
    const PixelRect output{0, 0, width_, height_};
    const PixelRect b = it.box.intersect(output);
    if (b.empty()) return;
    // Tiles that lie whole inside both the rectangle and where its layer paints.
    PixelRect whole;
    // Items in the bands leave `whole` empty and so fold in their full hash.
    if (it.ink != 0 && it.layer != Layer::Bands)
        whole = it.box.intersect(it.layer == Layer::Overlay && filledBands_ ? output : area_);
    for (int r = b.y0 / kTile; r <= (b.y1 - 1) / kTile; ++r) {
        std::uint64_t* row = tiles_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_);
        // Cut to the output, so that a panel reaching the bottom edge still covers a partial last
        // row whole.
        const int ty0 = r * kTile, ty1 = std::min(ty0 + kTile, output.y1);
        const bool rowInside = !whole.empty() && ty0 >= whole.y0 && ty1 <= whole.y1;
        for (int c = b.x0 / kTile; c <= (b.x1 - 1) / kTile; ++c) {
            const int tx0 = c * kTile, tx1 = std::min(tx0 + kTile, output.x1);
            if (rowInside && tx0 >= whole.x0 && tx1 <= whole.x1)
                row[c] = it.opaque ? it.ink : (row[c] ^ it.ink) * 1099511628211ull;
            else
                row[c] = (row[c] ^ it.hash) * 1099511628211ull;
        }
    }
}

const std::vector<PixelRect>& Damage::changed() {
    for (const Item& it : items_) sign(it);
    collect();
    // Only after collect(), which needs the old signatures in shown_.
    shown_.swap(tiles_);
    // Tiles outside the changed rectangles stay -1; collect() leaves at most 64 rectangles, so
    // their indices fit 16 bits.
    rectOfTile_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), -1);
    for (std::size_t k = 0; k < changed_.size(); ++k) {
        const PixelRect& r = changed_[k];
        for (int row = r.y0 / kTile; row <= (r.y1 - 1) / kTile; ++row) {
            for (int col = r.x0 / kTile; col <= (r.x1 - 1) / kTile; ++col)
                rectOfTile_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                            static_cast<std::size_t>(col)] = static_cast<std::int16_t>(k);
        }
    }
    return changed_;
}

bool Damage::reaches(PixelRect box) const {
    const PixelRect b = box.intersect({0, 0, width_, height_});
    if (b.empty() || changed_.empty()) return false;
    const int c0 = b.x0 / kTile, c1 = (b.x1 - 1) / kTile, r0 = b.y0 / kTile, r1 = (b.y1 - 1) / kTile;
    // A large box is tested against the few rectangles instead of its many tiles; both agree, as
    // the rectangles are made of whole tiles.
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > 16) {
        return std::any_of(changed_.begin(), changed_.end(),
                           [&](const PixelRect& r) { return !r.intersect(b).empty(); });
    }
    for (int row = r0; row <= r1; ++row) {
        for (int col = c0; col <= c1; ++col) {
            if (rectAt(col, row) >= 0) return true;
        }
    }
    return false;
}

// Runs of changed tiles on each row, stacked where the rows below repeat them.
void Damage::collect() {
    changed_.clear();
    const PixelRect output{0, 0, width_, height_};
    // Sizes differ when shown_ was cleared or never filled.
    if (shown_.size() != tiles_.size()) {
        changed_.push_back(output);
        return;
    }
    auto differs = [&](int r, int c) {
        const std::size_t i =
            static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(c);
        return tiles_[i] != shown_[i];
    };
    // Indices of the rectangles that end at the row above; they stay valid while changed_ grows.
    open_.clear();
    for (int r = 0; r < rows_; ++r) {
        next_.clear();
        for (int c = 0; c < cols_;) {
            if (!differs(r, c)) {
                ++c;
                continue;
            }
            int e = c;
            while (e + 1 < cols_ && differs(r, e + 1)) ++e;
            // Changed columns 2 to 4 on row 1 give x 32 to 80, y 16 to 32; the same run on row 2
            // extends y to 48.
            const PixelRect run{c * kTile, r * kTile, (e + 1) * kTile, (r + 1) * kTile};
            bool merged = false;
            for (std::size_t k : open_) {
                PixelRect& o = changed_[k];
                if (o.x0 == run.x0 && o.x1 == run.x1 && o.y1 == run.y0) {
                    o.y1 = run.y1;
                    next_.push_back(k);
                    merged = true;
                    break;
                }
            }
            if (!merged) {
                changed_.push_back(run);
                next_.push_back(changed_.size() - 1);
            }
            c = e + 1;
        }
        std::swap(open_, next_);
    }
    // Many small pieces cost more to send than one larger one.
    if (changed_.size() > 64) {
        PixelRect all = changed_[0];
        for (const PixelRect& r : changed_) all = all.unite(r);
        changed_ = {all};
    }
    // A width of 100 has tiles up to 112, so the edge is cut here, after merging.
    for (PixelRect& r : changed_) r = r.intersect(output);
}

}  // namespace engine
