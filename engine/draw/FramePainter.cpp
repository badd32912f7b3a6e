/*
 * Paints a frame in three stages run by paint(). First collectItems() turns the list's fills and
 * labels into damage items with a box, a hash and a layer, plus a matching entry in draws_ that
 * says how to draw them. The damage tracker then names the changed rectangles, paintUnder() lays
 * the background and bands in them, and paintScene() draws the remaining items on top. draws_ and
 * damage_.items() share one index, so whatever adds to one must add to the other, in the same
 * order.
 */
#include "engine/draw/FramePainter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/draw/Hash.h"
#include "engine/draw/detail/Round.h"
#include "engine/draw/detail/ShapeMasks.h"

namespace engine {

namespace {

using detail::toPixel;

// Converts the far edges rather than the size, so two rectangles that share an edge coordinate
// also share the pixel edge, with no gap or overlap.
PixelRect wholeRect(const DrawList::Rect& r) {
    return {toPixel(r.x), toPixel(r.y), toPixel(r.x + r.w), toPixel(r.y + r.h)};
}

// Bounds the mask's four mapped corners. Damage and culling go by this box, so it must hold all
// pixels the mask can touch; right and bottom get one pixel extra. Corners from 2.3 to 7.6 give
// the columns [2, 9).
PixelRect pieceBox(const Mask& m, const Affine& f) {
    const float w = static_cast<float>(m.width), h = static_cast<float>(m.height);
    const float xs[4] = {0, w, 0, w}, ys[4] = {0, 0, h, h};
    float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (int k = 0; k < 4; ++k) {
        const float x = f.a * xs[k] + f.b * ys[k] + f.tx, y = f.c * xs[k] + f.d * ys[k] + f.ty;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    return {toPixel(std::floor(x0)), toPixel(std::floor(y0)), toPixel(std::ceil(x1)) + 1, toPixel(std::ceil(y1)) + 1};
}

}  // namespace

// The masks last from frame to frame; the shapes belong to one frame, and Draw::shape indexes
// them.
struct FramePainter::Masks {
    detail::ShapeMasks masks;
    std::vector<detail::ShapeMasks::Shape> shapes;
};

// The raster reads the bounds of pixels_ as it is built, so pixels_ must stay declared before
// raster_. The text source is held by reference and must outlive the painter.
FramePainter::FramePainter(TextMasks& text) : text_(text), raster_(pixels_), masks_(std::make_unique<Masks>()) {}

// Defined here because unique_ptr needs the complete Masks type to delete it.
FramePainter::~FramePainter() = default;

std::size_t FramePainter::keptMasks() const { return masks_->masks.masks(); }

// A label's lines, each rendered at whole pixels: placed as they are when the label is upright
// and unstretched (as crisp as the font allows), through a map otherwise. Stacked 1.17 × px
// apart and centred on the label's point; a drop shadow first where the label has one.
void FramePainter::layoutLabel(const DrawList::Label& l, Layer layer) {
    lines_.clear();
    std::string_view rest = l.text;
    // An empty line still takes its place in the stack: "a\n\nb" gives three lines, and a trailing
    // break adds an empty one.
    for (;;) {
        const auto cut = rest.find('\n');
        lines_.push_back(rest.substr(0, cut));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    // The inner clamp keeps the rounding within int range. A size of 14.4 is rendered at 14: an
    // upright label is laid out at 14 with k = 1, a turned one at 14.4 with k about 1.03.
    const int rendered = std::clamp(static_cast<int>(std::lround(std::clamp(l.px, 1.0f, 1000.0f))), 3, 400);
    const bool upright = l.angle == 0 && l.stretch == 1;
    const float px = upright ? static_cast<float>(rendered) : l.px;
    const float k = px / static_cast<float>(rendered);
    const float lineHeight = px * 1.17f;
    const float top = -static_cast<float>(lines_.size()) * lineHeight * 0.5f;
    const float cs = std::cos(l.angle), sn = std::sin(l.angle);
    // Two lines at 100 px stand 234 high, so the shadow drops round(9.36) = 9 pixels and moves
    // round(4.5) = 5 to the right. It drops by at least one pixel.
    const float off = std::max(1.0f, std::round(static_cast<float>(lines_.size()) * lineHeight * 0.04f));

    const auto first = static_cast<std::uint32_t>(pieces_.size());
    PixelRect box;
    const std::uint64_t h = hashLabel(kHashStart, l);
    // All the lines' shadows go before any of the text, so that no shadow darkens a neighbouring
    // line. Without a shadow only pass 1 runs.
    for (int pass = l.shadow ? 0 : 1; pass < 2; ++pass) {
        const bool shadow = pass == 0;
        const float dx = shadow ? std::round(off * 0.5f) : 0, dy = shadow ? off : 0;
        const Color color = shadow ? Color{0, 0, 0, 0.4f * l.color.a} : l.color;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].empty()) continue;
            const Mask* m = text_.line(lines_[i], rendered);
            if (!m || m->width <= 0 || m->height <= 0) continue;
            const float w = static_cast<float>(m->width) * k * l.stretch, mh = static_cast<float>(m->height) * k;
            const float lx = l.anchor == TextLabel::Anchor::Left    ? 0.0f
                             : l.anchor == TextLabel::Anchor::Right ? -w
                                                                    : -w * 0.5f;
            const float ly = top + (static_cast<float>(i) + 0.5f) * lineHeight - mh * 0.5f;
            Piece p{m, upright, 0, 0, {}, color};
            // Scales the mask, stretches it along its own x axis, turns it, then moves it so that
            // its top left corner lands at (tx, ty).
            p.map = {cs * k * l.stretch,
                     -sn * k,
                     sn * k * l.stretch,
                     cs * k,
                     l.at.x + dx + cs * lx - sn * ly,
                     l.at.y + dy + sn * lx + cs * ly};
            if (upright) {
                p.x = toPixel(std::round(p.map.tx));
                p.y = toPixel(std::round(p.map.ty));
                box = box.unite({p.x, p.y, p.x + m->width, p.y + m->height});
            } else {
                box = box.unite(pieceBox(*m, p.map));
            }
            pieces_.push_back(p);
        }
    }
    const auto count = static_cast<std::uint32_t>(pieces_.size()) - first;
    // A label with nothing to show adds neither an item nor a draw, which keeps the two lists in
    // step.
    if (count == 0) return;
    damage_.add({box, h, layer});
    draws_.push_back({true, first, count});
}

void FramePainter::collectItems(const DrawList& list) {
    damage_.begin(list, pixels_.width, pixels_.height, area_);
    draws_.clear();
    pieces_.clear();
    masks_->shapes.clear();
    opaque_.clear();
    // Shapes and labels in the list's one drawing order, overlays last.
    list.forEachInOrder(
        [&](std::size_t k) {
            const DrawList::Fill& f = list.fills()[k];
            // Skipped fills make an item's index differ from k, so the draw keeps k to find its
            // fill again.
            if (f.count < 3) return;
            const Vec2* p = list.points().data() + f.first;
            // The fills lie in the list by layer: with bandFills() 2 and sceneFills() 10, fill 1
            // is in the bands, 2 to 9 in the area, 10 onwards overlays.
            const Layer layer = k < list.bandFills()    ? Layer::Bands
                                : k < list.sceneFills() ? Layer::Area
                                                        : Layer::Overlay;
            const auto index = static_cast<std::uint32_t>(k);
            detail::ShapeMasks::Shape shape;
            // The test order matters: grid rectangles and fleeting fills never reach add(), and a
            // polygon it turns down is filled directly from its points.
            if (!f.gridRect && !f.fleeting && masks_->masks.add(p, f.count, shape)) {
                // Drawn from its points on the grid: those decide its pixels.
                std::uint64_t h = hashValue(hashValue(hashValue(kHashStart, shape.key), shape.x), shape.y);
                h = hashValue(h, f.color);
                damage_.add({boxOfPoints(masks_->masks.points().data() + shape.first, f.count, false), h, layer});
                // The shape's index is the size before the push that follows.
                draws_.push_back({false, index, 0, static_cast<std::uint32_t>(masks_->shapes.size())});
                masks_->shapes.push_back(shape);
                return;
            }
            std::uint64_t h = hashBytes(kHashStart, p, f.count * sizeof(Vec2));
            h = hashValue(h, f.color);
            h = hashValue(h, f.gridRect);
            Damage::Item it{boxOfPoints(p, f.count, f.gridRect), h, layer};
            if (f.gridRect) {
                // The low bit is forced on, so a rectangle's ink is never zero.
                it.ink = hashValue(hashValue(kHashStart, f.color), layer) | 1;
                it.opaque = f.color.a >= 1;
                // Noted before the item is added, when the size is still the index it will get.
                if (it.opaque && layer == Layer::Area)
                    opaque_.push_back(static_cast<std::uint32_t>(damage_.items().size()));
            }
            damage_.add(it);
            draws_.push_back({false, index, 0});
        },
        [&](std::size_t k) { layoutLabel(list.labels()[k], k < list.sceneLabels() ? Layer::Area : Layer::Overlay); });
}

// The caller sets the clip first; nothing here limits the drawing to a changed rectangle.
void FramePainter::paintItem(const DrawList& list, std::size_t i) {
    Raster& raster = raster_;
    const Draw& it = draws_[i];
    if (!it.label) {
        const DrawList::Fill& f = list.fills()[it.index];
        // Filled from the same box that paintUnder() tests for cover, so a rectangle counted as
        // hiding what lies below does fill those pixels.
        if (f.gridRect)
            raster.fillRect(damage_.items()[i].box, f.color);
        else if (it.shape != kNoShape)
            masks_->masks.draw(raster, masks_->shapes[it.shape], f.color);
        else
            raster.fillPolygon(list.points().data() + f.first, f.count, f.color);
        return;
    }
    for (std::uint32_t k = it.index; k < it.index + it.pieces; ++k) {
        const Piece& p = pieces_[k];
        if (p.upright)
            raster.drawMask(*p.mask, p.x, p.y, p.color);
        else
            raster.drawMask(*p.mask, p.map, p.color);
    }
}

void FramePainter::paintItems(const DrawList& list, PixelRect clip, Layer layer) {
    if (clip.empty()) return;
    raster_.setClip(clip);
    for (std::size_t i = 0; i < draws_.size(); ++i) {
        const Damage::Item& it = damage_.items()[i];
        const PixelRect& b = it.box;
        // Boxes are half-open: one that ends at x = 10 does not reach a clip that starts there.
        if (it.layer != layer || b.x1 <= clip.x0 || b.x0 >= clip.x1 || b.y1 <= clip.y0 || b.y0 >= clip.y1) continue;
        paintItem(list, i);
    }
}

// Under the scene: the bars, or the background's gradient over the whole output (in the area
// only where nothing covers it: no opaque rectangle over the whole of the rectangle's part of
// the area, a panel's over its background) and the scenery in the bands.
void FramePainter::paintUnder(const DrawList& list, std::size_t rect) {
    Raster& raster = raster_;
    const PixelRect r = (*dirty_)[rect];
    const PixelRect inArea = r.intersect(area_);
    bands_.clear();
    // The strips above and below take the full width and the side strips only the area's rows, so
    // no pixel is in two of them; a translucent veil would otherwise blend twice.
    if (inArea.empty()) {
        bands_.push_back(r);
    } else {
        bands_.push_back({r.x0, r.y0, r.x1, inArea.y0});            // above
        bands_.push_back({r.x0, inArea.y1, r.x1, r.y1});            // below
        bands_.push_back({r.x0, inArea.y0, inArea.x0, inArea.y1});  // left
        bands_.push_back({inArea.x1, inArea.y0, r.x1, inArea.y1});  // right
    }
    // The whole gradient rectangle is passed and the clip does the cutting, so a row's colour does
    // not depend on which part is repainted.
    const PixelRect gradient = wholeRect(list.gradient());
    for (const PixelRect& b : bands_) {
        if (b.empty()) continue;
        raster.setClip(b);
        if (list.filledBands())
            raster.fillVerticalGradient(gradient, list.top(), list.bottom());
        else
            raster.fillRect(b, list.bars());
    }
    bool hidden = false;
    for (const std::uint32_t i : opaque_) {
        if (inArea.empty() || damage_.items()[i].box.intersect(inArea) != inArea) continue;
        // The last match wins, being the topmost: if items 4 and 9 both cover the part, painting
        // starts at 9. Overlays come later in the order, so they are not skipped outside the area
        // either.
        startAt_[rect] = i;
        hidden = true;
    }
    if (!inArea.empty() && !list.covered() && !hidden) {
        raster.setClip(inArea);
        raster.fillVerticalGradient(gradient, list.top(), list.bottom());
    }
    for (const PixelRect& b : bands_) {
        paintItems(list, b, Layer::Bands);
        if (b.empty()) continue;
        raster.setClip(b);
        for (const Color& veil : list.veils()) raster.fillRect(b, veil);
    }
}

// The scene in the area and the overlays over it (or over all the output, with filled bands),
// item by item in drawing order, each in the changed rectangles it reaches: they do not
// overlap, so each shows what it would painted rectangle by rectangle.
void FramePainter::paintScene(const DrawList& list) {
    const PixelRect output = pixels_.bounds();
    const std::vector<PixelRect>& dirty = *dirty_;
    // No item has the index ~0u, so it marks a rectangle not yet painted in.
    drawnIn_.assign(dirty.size(), ~0u);
    for (std::size_t i = 0; i < draws_.size(); ++i) {
        const Damage::Item& it = damage_.items()[i];
        if (it.layer == Layer::Bands) continue;
        const PixelRect b = it.box.intersect(output);
        if (b.empty()) continue;
        auto paintIn = [&](std::size_t k) {
            // An item can meet one rectangle through several tiles, and blending it again would
            // darken its translucent pixels and soft edges. Items under the rectangle's opaque
            // cover are left out too.
            if (drawnIn_[k] == i || i < startAt_[k]) return;
            drawnIn_[k] = static_cast<std::uint32_t>(i);
            const PixelRect& r = dirty[k];
            const PixelRect clip = it.layer == Layer::Overlay && list.filledBands() ? r : r.intersect(area_);
            if (clip.empty() || b.intersect(clip).empty()) return;
            raster_.setClip(clip);
            paintItem(list, i);
        };
        constexpr int kTile = Damage::kTile;
        // The box is cut to the output, so no coordinate is negative and division finds the tile;
        // the - 1 keeps a box that ends on a tile boundary out of the next tile.
        const int c0 = b.x0 / kTile, c1 = (b.x1 - 1) / kTile, r0 = b.y0 / kTile, r1 = (b.y1 - 1) / kTile;
        // Beyond 16 tiles it tries all the changed rectangles instead of looking up tiles.
        // paintIn() tests the overlap itself, so the pixels come out the same.
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > 16) {
            for (std::size_t k = 0; k < dirty.size(); ++k) paintIn(k);
            continue;
        }
        for (int row = r0; row <= r1; ++row) {
            for (int col = c0; col <= c1; ++col) {
                const int k = damage_.rectAt(col, row);
                if (k >= 0) paintIn(static_cast<std::size_t>(k));
            }
        }
    }
}

// The returned rectangles live in the damage tracker, so use them before the next call.
const std::vector<PixelRect>& FramePainter::paint(const DrawList& list, int width, int height) {
    width = std::max(1, width), height = std::max(1, height);
    // Resizing does not clear or rearrange the old pixels, so the picture is only right again once
    // the whole output is repainted.
    if (pixels_.width != width || pixels_.height != height) pixels_.resize(width, height);
    // Needed before collectItems(), which hands the area to the damage tracker.
    area_ = wholeRect(list.area()).intersect(pixels_.bounds());
    collectItems(list);
    dirty_ = &damage_.changed();
    startAt_.assign(dirty_->size(), 0);
    // All rectangles get their background before the scene starts, since paintUnder() also sets
    // the startAt_ that paintScene() reads.
    for (std::size_t k = 0; k < dirty_->size(); ++k) paintUnder(list, k);
    paintScene(list);
    // Kept until the last item is drawn, because the pieces hold plain pointers to text masks that
    // may go at frameDone().
    masks_->masks.frameDone();
    text_.frameDone();
    return *dirty_;
}

}  // namespace engine
