#include "web/Canvas.h"

#include <emscripten.h>

namespace web {

namespace {

// The operations of the list that js_canvas_draw reads (see encode()).
enum Op : int { kBegin = 0, kPolygon = 1, kRect = 2, kText = 3 };

// Makes the canvas's pixels match its CSS size × devicePixelRatio; writes width, height, ratio.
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
    HEAPF32[out >> 2] = w;
    HEAPF32[(out >> 2) + 1] = h;
    HEAPF32[(out >> 2) + 2] = ratio;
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
    while (i < end) {
        const op = f[i];
        if (op === 0) {
            // Bars over the whole canvas, then the game's area: clipped, with its background.
            if (clipped) g.restore();
            g.setTransform(1, 0, 0, 1, 0, 0);
            g.fillStyle = style(i + 1);
            g.fillRect(0, 0, canvas.width, canvas.height);
            const x = f[i + 5], y = f[i + 6], w = f[i + 7], h = f[i + 8];
            g.save();
            clipped = true;
            g.beginPath();
            g.rect(x, y, w, h);
            g.clip();
            if (!f[i + 9]) {
                const gradient = g.createLinearGradient(0, y, 0, y + h);
                gradient.addColorStop(0, style(i + 10));
                gradient.addColorStop(1, style(i + 14));
                g.fillStyle = gradient;
                g.fillRect(x, y, w, h);
            }
            i += 18;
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
    float v[3] = {};
    js_canvas_fit(v);
    const CanvasSize now{static_cast<int>(v[0]), static_cast<int>(v[1]), v[2]};
    if (now.width != size_.width || now.height != size_.height) dirty_ = true;  // resizing clears it
    size_ = now;
    return size_;
}

void Canvas::encode(const engine::DrawList& list) {
    ops_.clear();
    texts_.clear();
    const auto& area = list.area();
    ops_.push_back(kBegin);
    color(ops_, list.bars());
    ops_.insert(ops_.end(), {area.x, area.y, area.w, area.h, list.covered() ? 1.0f : 0.0f});
    color(ops_, list.top());
    color(ops_, list.bottom());
    // Shapes and labels in the list's one drawing order, overlays last.
    list.forEachInOrder(
        [&](std::size_t k) {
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
