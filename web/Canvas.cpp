#include "web/Canvas.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "engine/draw/Hash.h"

namespace web {

namespace {

// The operations of the list that js_canvas_draw reads (see encode()).
enum Op : int {
    kBegin = 0,
    kPolygon = 1,
    kRect = 2,
    kText = 3,
    kClip = 4,
    kRegion = 5,
    kEnd = 6,
    kShapeMake = 7,
    kShapeDraw = 8,
    kShapeForget = 9
};
// Small shapes met again in a later frame as they were (the same outline at the same subpixel
// phase, the same colour) are drawn from bitmaps the page keeps; their points are put on a
// grid of 1/kShapeGrid pixel first, so a shape that moves by whole pixels is the same shape.
constexpr int kShapeGrid = 16;
constexpr int kShapeLargest = 128;        // pixels a side; larger shapes are filled each time
constexpr std::size_t kShapesKept = 600;  // bitmaps at most
constexpr std::int64_t kShapeUnusedFrames = 120;
// What kClip cuts the drawing to (besides the rectangle being drawn).
enum Clip : int { kClipBands = 0, kClipArea = 1, kClipOutput = 2, kClipNone = 3 };

// Makes the canvas's pixels match its CSS size × devicePixelRatio; writes width, height, ratio
// and the safe-area insets top, right, bottom, left in canvas pixels (index.html's #safe-area
// has them as its padding: env(safe-area-inset-*)).
// The body is JavaScript: the C++ formatter keeps out.
// clang-format off
EM_JS(void, js_canvas_fit, (float* out), {
    const canvas = document.getElementById("game");
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const h = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== w || canvas.height !== h) {
        canvas.width = w;
        canvas.height = h;
    }
    const at = out >> 2;
    HEAPF32[at] = w;
    HEAPF32[at + 1] = h;
    HEAPF32[at + 2] = ratio;
    // The insets are read again only when the page's size or pixel ratio changed.
    const page = Module.flipwallFit || (Module.flipwallFit = {});
    if (page.w !== w || page.h !== h || page.ratio !== ratio) {
        const probe = document.getElementById("safe-area");
        const inset = probe ? getComputedStyle(probe) : null;
        const sides = ["paddingTop", "paddingRight", "paddingBottom", "paddingLeft"];
        page.insets = sides.map((side) => (inset ? (parseFloat(inset[side]) || 0) * ratio : 0));
        page.w = w, page.h = h, page.ratio = ratio;
    }
    for (let k = 0; k < 4; ++k) HEAPF32[at + 3 + k] = page.insets[k];
});

// The labels' text (Module.flipwallText): write(b, lines,
// px, anchor, shadow, x, y, colour) writes a label's lines with their point at (x, y) of the 2D
// context b, in the page's bold font, with a soft drop shadow where it has one (it keeps light
// text readable on light shapes); bitmap(text, px, anchor, rgb, shadow) gives a canvas of the
// label in its colour (0xRRGGBB), its size w × h, and its point at (ox, oy), both whole pixels, so
// that an upright label drawn from it lands on the very pixels the text would.
EM_JS(void, js_text_init, (), {
    const fonts = '"DejaVu Sans", Roboto, "Helvetica Neue", Arial, sans-serif';
    const aligns = ["left", "center", "right"];
    const colour = (rgb) => "rgb(" + ((rgb >> 16) & 255) + "," + ((rgb >> 8) & 255) + "," + (rgb & 255) + ")";
    const write = (b, lines, px, anchor, shadow, x, y, fill) => {
        const lineHeight = px * 1.17, top = -lines.length * lineHeight / 2;
        b.font = "bold " + px + "px " + fonts;
        b.textAlign = aligns[anchor];
        b.textBaseline = "middle";
        const put = (dx, dy) => {
            for (let k = 0; k < lines.length; ++k) b.fillText(lines[k], x + dx, y + dy + top + (k + 0.5) * lineHeight);
        };
        if (shadow) {
            const off = Math.max(1, Math.round(lines.length * lineHeight * 0.04));
            b.fillStyle = "rgba(0,0,0,0.4)";
            put(Math.round(off * 0.5), off);
        }
        b.fillStyle = fill;
        put(0, 0);
    };
    const bitmap = (text, px, anchor, rgb, shadow) => {
        const lines = text.split("\n");
        const lineHeight = px * 1.17, half = lines.length * lineHeight / 2;
        const c = document.createElement("canvas");
        let b = c.getContext("2d");
        b.font = "bold " + px + "px " + fonts;
        let w = 0;
        for (const line of lines) w = Math.max(w, b.measureText(line).width);
        const off = shadow ? Math.max(1, Math.round(lines.length * lineHeight * 0.04)) : 0;
        const pad = Math.ceil(px * 0.25) + 2;
        const left = anchor === 0 ? 0 : anchor === 1 ? w / 2 : w;
        const ox = pad + Math.ceil(left), oy = pad + Math.ceil(half);
        c.width = Math.ceil(ox + w - left + pad + off);
        c.height = Math.ceil(oy + half + pad + off);
        b = c.getContext("2d");  // (a new size resets the context)
        write(b, lines, px, anchor, shadow, ox, oy, colour(rgb));
        return {c, ox, oy, w: c.width, h: c.height};
    };
    Module.flipwallText = {write, bitmap, colour};
});

// Draws the operations: for each changed rectangle, what reaches into it, cut to it.
EM_JS(void, js_canvas_draw, (const float* ops, int count, const char* texts), {
    const canvas = document.getElementById("game");
    const g = canvas.getContext("2d", {alpha: false});
    const f = HEAPF32;
    const page = Module.flipwallCanvas || (Module.flipwallCanvas = {styles: new Map(), labels: new Map(), shapes: new Map()});
    // Colours as packed 0xRRGGBB and an alpha, their CSS text kept once made.
    const style = (rgb, a) => {
        const alpha = Math.round(a * 1000);
        const key = rgb * 1024 + alpha;
        let s = page.styles.get(key);
        if (s === undefined) {
            s = "rgba(" + ((rgb >> 16) & 255) + "," + ((rgb >> 8) & 255) + "," + (rgb & 255) + "," + alpha / 1000 + ")";
            page.styles.set(key, s);
        }
        return s;
    };
    const styleOf = (i) => "rgba(" + Math.round(f[i] * 255) + "," + Math.round(f[i + 1] * 255) + "," +
                           Math.round(f[i + 2] * 255) + "," + f[i + 3] + ")";
    // A label drawn again as it was (the same text, size, anchor and colour) comes from a bitmap
    // of it made the second time it is drawn (the most recently used few hundred are kept); the
    // first time it is written straight.
    const text = Module.flipwallText;
    const label = (words, px, anchor, rgb, shadow) => {
        const key = px + "|" + anchor + "|" + rgb + "|" + shadow + "|" + words;
        let made = page.labels.get(key);
        if (!made) {
            page.labels.set(key, {});  // met once
            if (page.labels.size > 300) page.labels.delete(page.labels.keys().next().value);
            return null;
        }
        page.labels.delete(key);
        if (!made.c) made = text.bitmap(words, px, anchor, rgb, shadow);
        page.labels.set(key, made);
        return made;
    };
    let i = ops >> 2;
    const end = i + count;
    let clipped = false;
    let ax = 0, ay = 0, aw = 0, ah = 0;  // the game's area
    while (i < end) {
        const op = f[i];
        if (op === 5) {
            // A rectangle that changed: what follows up to the end of it is cut to it.
            g.save();
            g.beginPath();
            g.rect(f[i + 1], f[i + 2], f[i + 3], f[i + 4]);
            g.clip();
            i += 5;
        } else if (op === 7) {
            // A shape's bitmap: its points on the grid from its box's corner, in its colour.
            const n = f[i + 6];
            const c = document.createElement("canvas");
            c.width = f[i + 4];
            c.height = f[i + 5];
            const b = c.getContext("2d");
            b.fillStyle = style(f[i + 2], f[i + 3]);
            b.beginPath();
            b.moveTo(f[i + 7] / 16, f[i + 8] / 16);
            for (let k = 1; k < n; ++k) b.lineTo(f[i + 7 + 2 * k] / 16, f[i + 8 + 2 * k] / 16);
            b.closePath();
            b.fill();
            page.shapes.set(f[i + 1], c);
            i += 7 + 2 * n;
        } else if (op === 8) {
            g.drawImage(page.shapes.get(f[i + 1]), f[i + 2], f[i + 3]);
            i += 4;
        } else if (op === 9) {
            page.shapes.delete(f[i + 1]);
            i += 2;
        } else if (op === 6) {
            if (clipped) g.restore();
            clipped = false;
            g.restore();
            i += 1;
        } else if (op === 0) {
            // The background: bars around the game's area and its gradient in it, or (filled
            // bands) the gradient over the whole canvas; where an opaque shape covers the area,
            // only around it.
            if (clipped) g.restore();
            clipped = false;
            g.setTransform(1, 0, 0, 1, 0, 0);
            ax = f[i + 13]; ay = f[i + 14]; aw = f[i + 15]; ah = f[i + 16];
            const covered = f[i + 19], filled = f[i + 20];
            if (f[i + 21]) {
                i += 22;  // hidden under an opaque rectangle
                continue;
            }
            const W = canvas.width, H = canvas.height;
            // The background's gradient, made again only when it changes.
            const key = styleOf(i + 1) + styleOf(i + 5) + f[i + 17] + "," + f[i + 18];
            if (page.gradientKey !== key) {
                page.gradient = g.createLinearGradient(0, f[i + 17], 0, f[i + 18]);
                page.gradient.addColorStop(0, styleOf(i + 1));
                page.gradient.addColorStop(1, styleOf(i + 5));
                page.gradientKey = key;
            }
            const gradient = page.gradient;
            g.fillStyle = filled ? gradient : styleOf(i + 9);
            if (!filled || !covered) {
                g.fillRect(0, 0, W, H);
            } else {
                g.fillRect(0, 0, W, ay);
                g.fillRect(0, ay + ah, W, H - ay - ah);
                g.fillRect(0, ay, ax, ah);
                g.fillRect(ax + aw, ay, W - ax - aw, ah);
            }
            if (!filled && !covered) {
                g.fillStyle = gradient;
                g.fillRect(ax, ay, aw, ah);
            }
            i += 22;
        } else if (op === 4) {
            // What follows is cut to the bands around the area, to the area, or to nothing more.
            if (clipped) g.restore();
            clipped = f[i + 1] !== 3;
            if (clipped) {
                g.save();
                g.beginPath();
                if (f[i + 1] !== 1) g.rect(0, 0, canvas.width, canvas.height);
                if (f[i + 1] !== 2) g.rect(ax, ay, aw, ah);
                g.clip(f[i + 1] === 0 ? "evenodd" : "nonzero");
            }
            i += 2;
        } else if (op === 1) {
            const n = f[i + 3];
            g.fillStyle = style(f[i + 1], f[i + 2]);
            g.beginPath();
            g.moveTo(f[i + 4], f[i + 5]);
            for (let k = 1; k < n; ++k) g.lineTo(f[i + 4 + 2 * k], f[i + 5 + 2 * k]);
            g.closePath();
            g.fill();
            i += 4 + 2 * n;
        } else if (op === 2) {
            g.fillStyle = style(f[i + 1], f[i + 2]);
            g.fillRect(f[i + 3], f[i + 4], f[i + 5], f[i + 6]);
            i += 7;
        } else if (op === 3) {
            // Whole pixels, as the desktop's font renders them: a label that breathes then
            // reuses the bitmaps of a few sizes.
            const px = Math.round(f[i + 3]), x = f[i + 5], y = f[i + 6], angle = f[i + 7], stretch = f[i + 8];
            const words = UTF8ToString(texts + f[i + 10], f[i + 11]);
            const made = label(words, px, f[i + 4], f[i + 1], f[i + 9]);
            g.globalAlpha = f[i + 2];
            g.setTransform(1, 0, 0, 1, x, y);
            if (angle) g.rotate(angle);
            if (stretch !== 1) g.scale(stretch, 1);
            if (made)
                g.drawImage(made.c, -made.ox, -made.oy);
            else
                text.write(g, words.split("\n"), px, f[i + 4], f[i + 9], 0, 0, text.colour(f[i + 1]));
            g.setTransform(1, 0, 0, 1, 0, 0);
            g.globalAlpha = 1;
            i += 12;
        } else {
            break;
        }
    }
    if (clipped) g.restore();
});
// clang-format on

void color(std::vector<float>& out, engine::Color c) { out.insert(out.end(), {c.r, c.g, c.b, c.a}); }

// A colour as 0xRRGGBB (exact in a float) and its alpha.
void packed(std::vector<float>& out, engine::Color c) {
    auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    out.push_back(static_cast<float>(byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b)));
    out.push_back(std::clamp(c.a, 0.0f, 1.0f));
}

engine::PixelRect wholeRect(const engine::DrawList::Rect& r) {
    return {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.x + r.w), static_cast<int>(r.y + r.h)};
}

}  // namespace

Canvas::Canvas() { js_text_init(); }

CanvasSize Canvas::fit() {
    float v[7] = {};
    js_canvas_fit(v);
    const CanvasSize now{static_cast<int>(v[0]), static_cast<int>(v[1]), v[2], {v[3], v[4], v[5], v[6]}};
    if (now.width != size_.width || now.height != size_.height) damage_.forget();  // resizing clears it
    size_ = now;
    return size_;
}

// At most how wide a line of the labels' bold font is: an em a character (the widest glyphs of
// the font are about that wide, most far narrower), counting characters, not UTF-8 bytes.
float Canvas::lineWidth(std::string_view line, int px) {
    const auto characters = std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
    return static_cast<float>(characters) * static_cast<float>(px);
}

// The pixels a label may touch: its lines at their widest, with room for the glyphs' overhang
// and the shadow, turned and stretched about its point.
engine::PixelRect Canvas::labelBox(const engine::DrawList::Label& l) {
    const int px = static_cast<int>(std::lround(l.px));
    std::string_view rest = l.text;
    float w = 0;
    int lines = 0;
    for (;; ++lines) {
        const auto cut = rest.find('\n');
        w = std::max(w, lineWidth(rest.substr(0, cut), px));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    ++lines;
    const float lineHeight = static_cast<float>(px) * 1.17f, half = static_cast<float>(lines) * lineHeight * 0.5f;
    const float off = l.shadow ? std::max(1.0f, std::round(static_cast<float>(lines) * lineHeight * 0.04f)) : 0;
    const float pad = std::ceil(static_cast<float>(px) * 0.25f) + 2;
    const float left = l.anchor == engine::TextLabel::Anchor::Left    ? 0
                       : l.anchor == engine::TextLabel::Anchor::Right ? w
                                                                      : w * 0.5f;
    const float x0 = -left - pad, x1 = w - left + pad + off, y0 = -half - pad, y1 = half + pad + off;
    const float cs = std::cos(l.angle), sn = std::sin(l.angle);
    float bx0 = 1e9f, by0 = 1e9f, bx1 = -1e9f, by1 = -1e9f;
    for (const float x : {x0, x1}) {
        for (const float y : {y0, y1}) {
            const float sx = x * l.stretch;
            const float px2 = l.at.x + cs * sx - sn * y, py2 = l.at.y + sn * sx + cs * y;
            bx0 = std::min(bx0, px2), bx1 = std::max(bx1, px2), by0 = std::min(by0, py2), by1 = std::max(by1, py2);
        }
    }
    return {static_cast<int>(std::floor(bx0)), static_cast<int>(std::floor(by0)), static_cast<int>(std::ceil(bx1)) + 1,
            static_cast<int>(std::ceil(by1)) + 1};
}

// The frame's items as the damage tracks them, in drawing order: a shape by its points (the
// pixels its soft edges touch, and one more for the canvas's own), a label by its box.
void Canvas::mark(const engine::DrawList& list) {
    using Layer = engine::Damage::Layer;
    const engine::PixelRect area = wholeRect(list.area()).intersect({0, 0, size_.width, size_.height});
    damage_.begin(list, size_.width, size_.height, area);
    frameShapes_.clear();
    grid_.clear();
    list.forEachInOrder(
        [&](std::size_t k) {
            const engine::DrawList::Fill& fill = list.fills()[k];
            const engine::Vec2* p = list.points().data() + fill.first;
            const Layer layer = k < list.bandFills()    ? Layer::Bands
                                : k < list.sceneFills() ? Layer::Area
                                                        : Layer::Overlay;
            std::uint64_t h = engine::hashBytes(engine::kHashStart, p, fill.count * sizeof(engine::Vec2));
            h = engine::hashValue(h, fill.color);
            h = engine::hashValue(h, fill.gridRect);
            engine::Damage::Item it{engine::boxOfPoints(p, fill.count, fill.gridRect), h, layer};
            if (fill.gridRect) {
                it.ink = engine::hashValue(engine::hashValue(engine::kHashStart, fill.color), layer) | 1;
                it.opaque = fill.color.a >= 1;
            } else {
                it.box = {it.box.x0 - 1, it.box.y0 - 1, it.box.x1 + 1, it.box.y1 + 1};
            }
            shapeOf(p, fill.count, fill.gridRect, fill.color, it.box);
            damage_.add(it);
        },
        [&](std::size_t k) {
            const engine::DrawList::Label& l = list.labels()[k];
            damage_.add({labelBox(l), engine::hashLabel(engine::kHashStart, l),
                         k < list.sceneLabels() ? Layer::Area : Layer::Overlay});
            frameShapes_.push_back({});
        });
}

// A fill of this frame as a shape to keep a bitmap of (see kShapeGrid), or none (a rectangle
// along the grid, a large shape): its points on the grid, their box, and their key.
void Canvas::shapeOf(const engine::Vec2* p, std::uint32_t n, bool gridRect, engine::Color color,
                     engine::PixelRect& box) {
    FrameShape s;
    const engine::PixelRect b = box;
    if (!gridRect && b.width() <= kShapeLargest && b.height() <= kShapeLargest && b.x0 > -100000 && b.x1 < 100000 &&
        b.y0 > -100000 && b.y1 < 100000) {
        // From the whole pixel at the top left of the points (the box is a pixel wider each side).
        s.x = b.x0 + 1, s.y = b.y0 + 1;
        s.first = static_cast<std::uint32_t>(grid_.size());
        s.count = n;
        int wide = 0, tall = 0;
        for (std::uint32_t k = 0; k < n; ++k) {
            const auto gx = static_cast<std::int32_t>(std::lround((p[k].x - static_cast<float>(s.x)) * kShapeGrid));
            const auto gy = static_cast<std::int32_t>(std::lround((p[k].y - static_cast<float>(s.y)) * kShapeGrid));
            grid_.push_back(gx);
            grid_.push_back(gy);
            wide = std::max(wide, gx), tall = std::max(tall, gy);
        }
        s.w = wide / kShapeGrid + 2, s.h = tall / kShapeGrid + 2;
        std::uint64_t key = engine::hashBytes(engine::kHashStart, grid_.data() + s.first, n * 2 * sizeof(std::int32_t));
        float colour[2];
        std::vector<float> packedColour;
        packed(packedColour, color);
        colour[0] = packedColour[0], colour[1] = std::round(packedColour[1] * 1000);
        s.key = engine::hashValue(key, colour) | 1;
        s.colour = color;
        box = {s.x - 1, s.y - 1, s.x + s.w + 1, s.y + s.h + 1};
    }
    frameShapes_.push_back(s);
}

namespace {

// At most this many rectangles are drawn a frame: each costs the canvas a clip, and an item
// that reaches into several is drawn in each.
constexpr std::size_t kMostRects = 12;

long area(const engine::PixelRect& r) { return static_cast<long>(r.width()) * r.height(); }
// Whether the two share a pixel (their intersection is not empty), without making it.
bool overlap(const engine::PixelRect& a, const engine::PixelRect& b) {
    return std::max(a.x0, b.x0) < std::min(a.x1, b.x1) && std::max(a.y0, b.y0) < std::min(a.y1, b.y1);
}

// The changed rectangles, those that add nothing when put together merged, then the two that
// add the least until there are few enough (the first such pair in the rectangles' order).
// What each pair would add is worked out once, and again only for the rectangle a merge grew;
// each rectangle keeps its best partner among those after it.
void mergeRects(std::vector<engine::PixelRect>& rects) {
    const std::size_t n = rects.size();
    if (n < 2) return;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<long> cost(n * n);  // [i * n + j] for i < j
    std::vector<bool> merged(n);    // into an earlier one
    std::vector<std::size_t> partner(n, kNone);
    auto adds = [&](std::size_t i, std::size_t j) {
        cost[i * n + j] =
            area(rects[i].unite(rects[j])) - area(rects[i]) - area(rects[j]) + area(rects[i].intersect(rects[j]));
    };
    auto findPartner = [&](std::size_t i) {
        partner[i] = kNone;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (!merged[j] && (partner[i] == kNone || cost[i * n + j] < cost[i * n + partner[i]])) partner[i] = j;
        }
    };
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) adds(i, j);
    for (std::size_t i = 0; i < n; ++i) findPartner(i);
    for (std::size_t left = n;;) {
        std::size_t best = kNone;
        for (std::size_t i = 0; i < n; ++i) {
            if (merged[i] || partner[i] == kNone) continue;
            if (best == kNone || cost[i * n + partner[i]] < cost[best * n + partner[best]]) best = i;
        }
        if (best == kNone) break;
        const std::size_t other = partner[best];
        if (cost[best * n + other] > 0 && left <= kMostRects) break;
        rects[best] = rects[best].unite(rects[other]);
        merged[other] = true;
        --left;
        for (std::size_t k = 0; k < n; ++k) {
            if (merged[k] || k == best) continue;
            if (k < best) {
                adds(k, best);
                if (partner[k] == best || partner[k] == other) {
                    findPartner(k);
                } else if (cost[k * n + best] < cost[k * n + partner[k]] ||
                           (cost[k * n + best] == cost[k * n + partner[k]] && best < partner[k])) {
                    partner[k] = best;
                }
            } else {
                adds(best, k);
                if (partner[k] == other) findPartner(k);
            }
        }
        findPartner(best);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!merged[i]) rects[kept++] = rects[i];
    rects.resize(kept);
}

}  // namespace

void Canvas::cutTo(Stream& s, int to, const engine::PixelRect& area) {
    // A layer clip the rectangle's own clip already makes: none.
    if (to == kClipOutput || (to == kClipArea && s.rect.intersect(area) == s.rect) ||
        (to == kClipBands && s.rect.intersect(area).empty()))
        to = kClipNone;
    if (to == s.clip) return;
    s.ops.insert(s.ops.end(), {static_cast<float>(kClip), static_cast<float>(to)});
    s.clip = to;
}

void Canvas::encode(const engine::DrawList& list, std::vector<engine::PixelRect> rects) {
    mergeRects(rects);
    streams_.resize(std::max(streams_.size(), rects.size()));
    const engine::PixelRect area = wholeRect(list.area());
    const auto& gradient = list.gradient();
    // Where an opaque rectangle of the scene covers a rectangle whole, its drawing starts there:
    // nothing under it shows (a panel over the background).
    const std::vector<engine::Damage::Item>& items = damage_.items();
    for (std::size_t k = 0; k < rects.size(); ++k) {
        Stream& s = streams_[k];
        s.rect = rects[k];
        s.ops.clear();
        s.clip = kClipNone;
        s.veiled = list.veils().empty();
        s.from = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const engine::Damage::Item& it = items[i];
            if (it.opaque && it.layer == engine::Damage::Layer::Area && it.box.intersect(s.rect) == s.rect &&
                s.rect.intersect(area) == s.rect)
                s.from = i;
        }
        s.ops.insert(s.ops.end(),
                     {static_cast<float>(kRegion), static_cast<float>(s.rect.x0), static_cast<float>(s.rect.y0),
                      static_cast<float>(s.rect.width()), static_cast<float>(s.rect.height())});
        s.ops.push_back(kBegin);
        color(s.ops, list.top());
        color(s.ops, list.bottom());
        color(s.ops, list.bars());
        s.ops.insert(s.ops.end(),
                     {list.area().x, list.area().y, list.area().w, list.area().h, gradient.y, gradient.y + gradient.h,
                      list.covered() ? 1.0f : 0.0f, list.filledBands() ? 1.0f : 0.0f, s.from > 0 ? 1.0f : 0.0f});
        if (s.from > 0) s.veiled = true;
    }
    // Bitmaps the page may drop, and where the first rectangle's operations make new ones.
    for (const std::uint32_t id : forgotten_)
        streams_[0].ops.insert(streams_[0].ops.begin(), {static_cast<float>(kShapeForget), static_cast<float>(id)});
    forgotten_.clear();
    shapeMakesAt_ = streams_[0].ops.size();
    const std::span<Stream> streams(streams_.data(), rects.size());
    const int overlays = list.filledBands() ? kClipOutput : kClipArea;
    auto veil = [&](Stream& s) {
        if (s.veiled) return;
        s.veiled = true;
        cutTo(s, kClipBands, area);
        for (const engine::Color& c : list.veils()) {
            s.ops.push_back(kRect);
            packed(s.ops, c);
            s.ops.insert(s.ops.end(), {gradient.x, gradient.y, gradient.w, gradient.h});
        }
    };
    // Shapes and labels in the list's one drawing order, each in the rectangles it reaches:
    // the scenery in the bands, the scene in the area, the overlays (over everything with
    // filled bands).
    std::size_t item = 0;
    list.forEachInOrder(
        [&](std::size_t k) {
            const std::size_t index = item++;
            const engine::PixelRect box = items[index].box;
            const auto& fill = list.fills()[k];
            const engine::Vec2* p = list.points().data() + fill.first;
            for (Stream& s : streams) {
                if (k >= list.bandFills()) veil(s);
                if (index < s.from || !overlap(box, s.rect)) continue;
                cutTo(s, k < list.bandFills() ? kClipBands : k < list.sceneFills() ? kClipArea : overlays, area);
                if (fill.gridRect) {
                    s.ops.push_back(kRect);
                    packed(s.ops, fill.color);
                    s.ops.insert(s.ops.end(), {p[0].x, p[0].y, p[2].x - p[0].x, p[2].y - p[0].y});
                    continue;
                }
                if (drawShape(s, frameShapes_[index])) continue;
                s.ops.push_back(kPolygon);
                packed(s.ops, fill.color);
                s.ops.push_back(static_cast<float>(fill.count));
                for (std::uint32_t j = 0; j < fill.count; ++j) s.ops.insert(s.ops.end(), {p[j].x, p[j].y});
            }
        },
        [&](std::size_t k) {
            const std::size_t index = item++;
            const engine::PixelRect box = items[index].box;
            const auto& l = list.labels()[k];
            bool written = false;
            for (Stream& s : streams) {
                veil(s);
                if (index < s.from || !overlap(box, s.rect)) continue;
                if (!written) texts_ += l.text;
                written = true;
                cutTo(s, k < list.sceneLabels() ? kClipArea : overlays, area);
                s.ops.push_back(kText);
                packed(s.ops, l.color);
                const float anchor = l.anchor == engine::TextLabel::Anchor::Left    ? 0
                                     : l.anchor == engine::TextLabel::Anchor::Right ? 2
                                                                                    : 1;
                s.ops.insert(s.ops.end(),
                             {l.px, anchor, l.at.x, l.at.y, l.angle, l.stretch, l.shadow ? 1.0f : 0.0f,
                              static_cast<float>(texts_.size() - l.text.size()), static_cast<float>(l.text.size())});
            }
        });
    ops_.clear();
    for (Stream& s : streams) {
        veil(s);
        ops_.insert(ops_.end(), s.ops.begin(), s.ops.end());
        ops_.push_back(kEnd);
    }
}

// A shape drawn from its bitmap: made now when the shape was met in an earlier frame (the
// bitmap's making goes first, so every rectangle after may draw it); false when it is filled.
bool Canvas::drawShape(Stream& s, FrameShape& shape) {
    if (shape.key == 0) return false;
    auto it = kept_.find(shape.key);
    if (it == kept_.end()) {
        if (kept_.size() >= kShapesKept) return false;
        kept_.emplace(shape.key, Kept{0, frame_});  // met once: filled
        return false;
    }
    Kept& k = it->second;
    if (k.id == 0) {
        if (k.seen == frame_) return false;  // only this frame so far
        k.id = nextId_++;
        std::vector<float>& make = streams_[0].ops;  // drawn first of all the rectangles
        std::vector<float> ops{static_cast<float>(kShapeMake), static_cast<float>(k.id)};
        packed(ops, shape.colour);
        ops.insert(ops.end(),
                   {static_cast<float>(shape.w), static_cast<float>(shape.h), static_cast<float>(shape.count)});
        for (std::uint32_t j = 0; j < shape.count * 2; ++j) ops.push_back(static_cast<float>(grid_[shape.first + j]));
        // After the first rectangle's region and background: before anything is drawn in it.
        make.insert(make.begin() + static_cast<std::ptrdiff_t>(shapeMakesAt_), ops.begin(), ops.end());
        shapeMakesAt_ += ops.size();
    }
    k.seen = frame_;
    s.ops.insert(s.ops.end(), {static_cast<float>(kShapeDraw), static_cast<float>(k.id), static_cast<float>(shape.x),
                               static_cast<float>(shape.y)});
    return true;
}

// Bitmaps not drawn for a while go (told to the page before the next frame's drawing).
void Canvas::forgetShapes() {
    if (frame_ % 60 != 0) return;
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (frame_ - it->second.seen <= kShapeUnusedFrames) {
            ++it;
            continue;
        }
        if (it->second.id != 0) forgotten_.push_back(it->second.id);
        it = kept_.erase(it);
    }
}

void Canvas::draw(const engine::DrawList& list) {
    mark(list);
    const std::vector<engine::PixelRect>& changed = damage_.changed();
    // A still screen is not drawn again: the menu at rest costs only what changes in it.
    ++frame_;
    if (changed.empty()) return;
    texts_.clear();
    encode(list, changed);
    forgetShapes();
    texts_.push_back('\0');
    js_canvas_draw(ops_.data(), static_cast<int>(ops_.size()), texts_.data());
    ++drawn_;
}

}  // namespace web
