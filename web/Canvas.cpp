#include "web/Canvas.h"

#include <emscripten.h>

namespace web {

namespace {

// The operations of the list that js_canvas_draw reads (see encode()).
enum Op : int { kBegin = 0, kPolygon = 1, kRect = 2, kText = 3, kClip = 4 };
// What kClip cuts the drawing to.
enum Clip : int { kClipBands = 0, kClipArea = 1, kClipOutput = 2 };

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
    const probe = document.getElementById("safe-area");
    const inset = probe ? getComputedStyle(probe) : null;
    const sides = ["paddingTop", "paddingRight", "paddingBottom", "paddingLeft"];
    for (let k = 0; k < 4; ++k) HEAPF32[at + 3 + k] = inset ? (parseFloat(inset[sides[k]]) || 0) * ratio : 0;
});
// clang-format on

// The body is JavaScript: the C++ formatter keeps out.
// clang-format off
EM_JS(void, js_canvas_draw, (const float* ops, int count, const char* texts), {
    const canvas = document.getElementById("game");
    const g = canvas.getContext("2d", {alpha: false});
    const f = HEAPF32;
    const style = (i) => "rgba(" + Math.round(f[i] * 255) + "," + Math.round(f[i + 1] * 255) + "," +
                         Math.round(f[i + 2] * 255) + "," + f[i + 3] + ")";
    const fonts = '"DejaVu Sans", Roboto, "Helvetica Neue", Arial, sans-serif';
    const aligns = ["left", "center", "right"];
    let i = ops >> 2;
    const end = i + count;
    let clipped = false;
    let ax = 0, ay = 0, aw = 0, ah = 0;  // the game's area
    while (i < end) {
        const op = f[i];
        if (op === 0) {
            // The background: bars around the game's area and its gradient in it, or (filled
            // bands) the gradient over the whole canvas; where an opaque shape covers the area,
            // only around it.
            if (clipped) g.restore();
            clipped = false;
            g.setTransform(1, 0, 0, 1, 0, 0);
            ax = f[i + 13]; ay = f[i + 14]; aw = f[i + 15]; ah = f[i + 16];
            const covered = f[i + 19], filled = f[i + 20];
            const W = canvas.width, H = canvas.height;
            const gradient = g.createLinearGradient(0, f[i + 17], 0, f[i + 18]);
            gradient.addColorStop(0, style(i + 1));
            gradient.addColorStop(1, style(i + 5));
            g.fillStyle = filled ? gradient : style(i + 9);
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
            i += 21;
        } else if (op === 4) {
            // What follows is cut to the bands around the area, to the area, or to nothing.
            if (clipped) g.restore();
            g.save();
            clipped = true;
            g.beginPath();
            if (f[i + 1] !== 1) g.rect(0, 0, canvas.width, canvas.height);
            if (f[i + 1] !== 2) g.rect(ax, ay, aw, ah);
            g.clip(f[i + 1] === 0 ? "evenodd" : "nonzero");
            i += 2;
        } else if (op === 1) {
            const n = f[i + 5];
            g.fillStyle = style(i + 1);
            g.beginPath();
            g.moveTo(f[i + 6], f[i + 7]);
            for (let k = 1; k < n; ++k) g.lineTo(f[i + 6 + 2 * k], f[i + 7 + 2 * k]);
            g.closePath();
            g.fill();
            i += 6 + 2 * n;
        } else if (op === 2) {
            g.fillStyle = style(i + 1);
            g.fillRect(f[i + 5], f[i + 6], f[i + 7], f[i + 8]);
            i += 9;
        } else if (op === 3) {
            // Whole pixels, as the desktop's font renders them: a label that breathes then
            // reuses the glyphs of a few sizes instead of rasterising new ones every frame.
            const px = Math.round(f[i + 5]), x = f[i + 7], y = f[i + 8], angle = f[i + 9], stretch = f[i + 10];
            const text = UTF8ToString(texts + f[i + 12], f[i + 13]);
            const lines = text.split("\n");
            const lineHeight = px * 1.17;
            const top = -lines.length * lineHeight / 2;
            g.font = "bold " + px + "px " + fonts;
            g.textAlign = aligns[f[i + 6]];
            g.textBaseline = "middle";
            const put = (dx, dy) => {
                g.setTransform(1, 0, 0, 1, x + dx, y + dy);
                if (angle) g.rotate(angle);
                if (stretch !== 1) g.scale(stretch, 1);
                for (let k = 0; k < lines.length; ++k) g.fillText(lines[k], 0, top + (k + 0.5) * lineHeight);
            };
            if (f[i + 11]) {
                // A soft drop shadow keeps light text readable on light shapes.
                const off = Math.max(1, Math.round(lines.length * lineHeight * 0.04));
                g.fillStyle = "rgba(0,0,0," + 0.4 * f[i + 4] + ")";
                put(Math.round(off * 0.5), off);
            }
            g.fillStyle = style(i + 1);
            put(0, 0);
            g.setTransform(1, 0, 0, 1, 0, 0);
            i += 14;
        } else {
            break;
        }
    }
    if (clipped) g.restore();
});
// clang-format on

void color(std::vector<float>& out, engine::Color c) { out.insert(out.end(), {c.r, c.g, c.b, c.a}); }

}  // namespace

CanvasSize Canvas::fit() {
    float v[7] = {};
    js_canvas_fit(v);
    const CanvasSize now{static_cast<int>(v[0]), static_cast<int>(v[1]), v[2], {v[3], v[4], v[5], v[6]}};
    if (now.width != size_.width || now.height != size_.height) dirty_ = true;  // resizing clears it
    size_ = now;
    return size_;
}

void Canvas::encode(const engine::DrawList& list) {
    ops_.clear();
    texts_.clear();
    const auto& area = list.area();
    const auto& gradient = list.gradient();
    ops_.push_back(kBegin);
    color(ops_, list.top());
    color(ops_, list.bottom());
    color(ops_, list.bars());
    ops_.insert(ops_.end(), {area.x, area.y, area.w, area.h, gradient.y, gradient.y + gradient.h,
                             list.covered() ? 1.0f : 0.0f, list.filledBands() ? 1.0f : 0.0f});
    // Shapes and labels in the list's one drawing order: the scenery in the bands, the scene
    // in the area, the overlays (over everything with filled bands).
    int clip = -1;
    auto cutTo = [&](int to) {
        if (to == clip) return;
        ops_.insert(ops_.end(), {static_cast<float>(kClip), static_cast<float>(to)});
        clip = to;
    };
    const int overlays = list.filledBands() ? kClipOutput : kClipArea;
    // The veils over the bands, once the bands' scenery is drawn.
    bool veiled = list.veils().empty();
    auto veil = [&] {
        if (veiled) return;
        veiled = true;
        cutTo(kClipBands);
        for (const engine::Color& c : list.veils()) {
            ops_.push_back(kRect);
            color(ops_, c);
            ops_.insert(ops_.end(), {list.gradient().x, list.gradient().y, list.gradient().w, list.gradient().h});
        }
    };
    list.forEachInOrder(
        [&](std::size_t k) {
            if (k >= list.bandFills()) veil();
            cutTo(k < list.bandFills() ? kClipBands : k < list.sceneFills() ? kClipArea : overlays);
            const auto& fill = list.fills()[k];
            const engine::Vec2* p = list.points().data() + fill.first;
            if (fill.gridRect) {
                ops_.push_back(kRect);
                color(ops_, fill.color);
                ops_.insert(ops_.end(), {p[0].x, p[0].y, p[2].x - p[0].x, p[2].y - p[0].y});
                return;
            }
            ops_.push_back(kPolygon);
            color(ops_, fill.color);
            ops_.push_back(static_cast<float>(fill.count));
            for (std::uint32_t j = 0; j < fill.count; ++j) ops_.insert(ops_.end(), {p[j].x, p[j].y});
        },
        [&](std::size_t k) {
            veil();
            cutTo(k < list.sceneLabels() ? kClipArea : overlays);
            const auto& l = list.labels()[k];
            ops_.push_back(kText);
            color(ops_, l.color);
            const float anchor = l.anchor == engine::TextLabel::Anchor::Left    ? 0
                                 : l.anchor == engine::TextLabel::Anchor::Right ? 2
                                                                                : 1;
            ops_.insert(ops_.end(), {l.px, anchor, l.at.x, l.at.y, l.angle, l.stretch, l.shadow ? 1.0f : 0.0f,
                                     static_cast<float>(texts_.size()), static_cast<float>(l.text.size())});
            texts_ += l.text;
        });
    veil();
}

void Canvas::draw(const engine::DrawList& list) {
    const std::uint64_t fingerprint = list.fingerprint();
    // A still screen is not drawn again: the menu at rest costs next to nothing.
    if (!dirty_ && fingerprint == shown_) return;
    encode(list);
    texts_.push_back('\0');
    js_canvas_draw(ops_.data(), static_cast<int>(ops_.size()), texts_.data());
    shown_ = fingerprint;
    dirty_ = false;
    ++drawn_;
}

}  // namespace web
