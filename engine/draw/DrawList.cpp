#include "engine/draw/DrawList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "engine/draw/Hash.h"

namespace engine {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A rectangle whose sides run along the screen's axes.
bool alongGrid(const std::vector<Vec2>& p) {
    if (p.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const Vec2 a = p[i], b = p[(i + 1) % 4];
        if (std::fabs(a.x - b.x) > 0.01f && std::fabs(a.y - b.y) > 0.01f) return false;
    }
    return true;
}

const std::vector<Vec2>& unitCircle(int n) {
    static std::unordered_map<int, std::vector<Vec2>> cache;
    auto& ring = cache[n];
    if (ring.empty()) {
        for (int i = 0; i < n; ++i) {
            const double a = 2 * kPi * i / n;
            ring.push_back({static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))});
        }
    }
    return ring;
}

// The length of (x, y). std::hypot is not correctly rounded, and the C libraries of the desktop
// and of the browser round it differently; a square root is the same in every build, so the
// page and the desktop compose the same frame (turned shapes and labels included).
float length(float x, float y) { return std::sqrt(x * x + y * y); }

}  // namespace

Letterbox letterboxFor(Vec2 game, float outputWidth, float outputHeight, Insets safe, float roomBelow) {
    const float w = std::max(1.0f, outputWidth - safe.left - safe.right);
    const float h = std::max(1.0f, outputHeight - safe.top - safe.bottom);
    const float below = std::max(0.0f, roomBelow);
    Letterbox b;
    b.scale = std::max(1e-3f, std::min(w / game.x, h / (game.y + below)));
    b.x = safe.left + (w - game.x * b.scale) * 0.5f;
    // Centred, unless that leaves too little room below: then as low as the room allows.
    b.y = std::min(safe.top + (h - game.y * b.scale) * 0.5f, safe.top + h - (game.y + below) * b.scale);
    return b;
}

// World to output pixels for the main camera.
struct DrawList::Mapping {
    float ppu;     // output pixels per world unit
    float cx, cy;  // output pixel of the camera's centre
    float camX, camY;
    Vec2 toOutput(float wx, float wy) const { return {cx + (wx - camX) * ppu, cy - (wy - camY) * ppu}; }
};

DrawList::Placement DrawList::Placement::of(const SceneObject& o, const Placement* parent) {
    const Vec3& e = o.localEulerAnglesAsSet();
    Placement p;
    if ((parent && !parent->flat) || e.x != 0 || e.y != 0) {
        p.flat = false;
        p.pos = o.position();
        p.scale = o.lossyScale();
        p.q = o.rotation();
        return p;
    }
    if (!parent) {
        p.pos = o.localPosition();
        p.scale = o.localScale();
    } else {
        Vec3 lp = parent->scale.scaled(o.localPosition());
        if (parent->angle != 0) lp = {parent->c * lp.x - parent->s * lp.y, parent->s * lp.x + parent->c * lp.y, lp.z};
        p.pos = parent->pos + lp;
        p.scale = parent->scale.scaled(o.localScale());
    }
    p.angle = (parent ? parent->angle : 0) + e.z;
    if (p.angle != 0) {
        const float r = p.angle * 3.14159265358979f / 180.0f;
        p.c = std::cos(r);
        p.s = std::sin(r);
    }
    return p;
}

void DrawList::build(Engine& engine, float outputWidth, float outputHeight, Surround surround) {
    filled_ = surround.filledBands;
    const Insets safe = filled_ ? surround.safe : Insets{};
    points_.clear();
    fills_.clear();
    labels_.clear();
    veils_.clear();
    covered_ = false;
    overlay_ = false;
    band_ = false;
    game_ = engine.screenSize();
    box_ = letterboxFor(game_, outputWidth, outputHeight, safe, filled_ ? surround.roomBelow : 0);
    area_ = {std::round(box_.x), std::round(box_.y), std::round(game_.x * box_.scale),
             std::round(game_.y * box_.scale)};
    output_ = {0, 0, outputWidth, outputHeight};
    safe_ = {safe.left, safe.top, outputWidth - safe.left - safe.right, outputHeight - safe.top - safe.bottom};
    cut_ = area_;

    SceneObject* cam = engine.mainCamera();
    const Color bg = cam ? cam->camera().background.clamped() : Color{0, 0, 0, 1};
    // A soft light from above: the background brightens a little from the area's bottom to its
    // top; with filled bands the same run goes on to the output's edges (where a channel may
    // leave 0..1: each row's colour is clamped when drawn).
    const Color areaTop = bg.mixedWith({1, 1, 1, 1}, 0.07f), areaBottom = bg.mixedWith({0, 0, 0, 1}, 0.12f);
    auto at = [&](float y) { return areaTop.mixedWith(areaBottom, area_.h > 0 ? (y - area_.y) / area_.h : 0); };
    gradient_ = filled_ ? output_ : area_;
    top_ = at(gradient_.y);
    bottom_ = at(gradient_.y + gradient_.h);
    bars_ = bg.mixedWith({0, 0, 0, 1}, 0.55f);
    if (!cam && filled_) top_ = bottom_ = bars_;  // nothing to show yet

    if (cam) {
        const float ortho = std::max(1e-4f, cam->camera().orthographicSize);
        const Vec3 c = cam->position();
        const Mapping m{game_.y * box_.scale / (2.0f * ortho), box_.x + game_.x * box_.scale * 0.5f,
                        box_.y + game_.y * box_.scale * 0.5f, c.x, c.y};

        // Active objects in hierarchy order; inactive subtrees are skipped whole. Sprites,
        // trails and labels share one order, so whatever is drawn over a label hides or dims it.
        // What is off the screen (panels waiting beside it) is left out here, before the
        // sort: sprites by their picture's box (but scenery that may repeat into the bands),
        // labels by their size about their point.
        std::vector<Item>& items = items_;
        std::vector<Visit>& stack = stack_;
        items.clear();
        stack.clear();
        places_.clear();
        const std::optional<int> bandOrder = cam->camera().bandOrder;
        const bool bands = bandOrder && filled_ && leavesBands();
        int seq = 0;
        for (const Scene* scene : engine.loadedScenes()) {
            for (auto it = scene->roots.rbegin(); it != scene->roots.rend(); ++it)
                stack.push_back({it->get(), kNoPlace});
        }
        while (!stack.empty()) {
            const Visit v = stack.back();
            stack.pop_back();
            const SceneObject* o = v.o;
            if (!o->activeSelf() || o->isTemplate()) continue;
            const auto place = static_cast<std::uint32_t>(places_.size());
            places_.push_back(Placement::of(*o, v.parent == kNoPlace ? nullptr : &places_[v.parent]));
            auto& obj = const_cast<SceneObject&>(*o);
            if (o->hasSprite() && obj.sprite().picture) {
                const int order = obj.sprite().order;
                if ((bands && order <= *bandOrder) || spriteShows(obj.sprite(), places_[place], m))
                    items.push_back({order, seq++, Item::Sprite, o, place});
            }
            if (o->hasTrail()) items.push_back({obj.trail().order, seq++, Item::Trail, o, place});
            if (o->hasText() && !obj.text().text.empty() && labelAt(obj.text(), places_[place], m))
                items.push_back({obj.text().order, seq++, Item::Text, o, place});
            const auto& kids = o->children();
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({it->get(), place});
        }
        std::sort(items.begin(), items.end(),
                  [](const Item& a, const Item& b) { return a.order != b.order ? a.order < b.order : a.seq < b.seq; });
        if (bands) {
            for (const Item& it : items) {
                if (it.order > *bandOrder) break;
                if (it.kind == Item::Sprite) addBandCopies(*it.o, places_[it.place], m);
            }
        }
        bandFills_ = fills_.size();
        bandPoints_ = points_.size();
        const double now = engine.gameTime();
        for (const Item& it : items) {
            switch (it.kind) {
                case Item::Sprite:
                    // Above the scenery, a rectangle over the whole area is a veil over the
                    // bands as well (a fade to black darkens the whole screen).
                    veiling_ = filled_ && (!bandOrder || it.order > *bandOrder);
                    addSprite(*it.o, places_[it.place], m);
                    veiling_ = false;
                    break;
                case Item::Trail:
                    addTrail(*it.o, places_[it.place], m, now);
                    break;
                case Item::Text:
                    addText(*it.o, places_[it.place], m);
                    break;
            }
        }
    }
    if (!cam) bandFills_ = bandPoints_ = 0;
    sceneFills_ = fills_.size();
    sceneLabels_ = labels_.size();
    overlay_ = true;
    cut_ = filled_ ? output_ : area_;
}

// Repeats a scenery sprite across the bands beside the edges of the area it crosses (see the
// top of DrawList.h): its own shapes, moved by whole multiples of its height or width.
void DrawList::addBandCopies(const SceneObject& o, const Placement& at, const Mapping& m) {
    const std::size_t firstFill = fills_.size(), firstPoint = points_.size();
    band_ = true;
    cut_ = {-1e7f, -1e7f, 2e7f, 2e7f};  // the whole shape, wherever it lies
    addSprite(o, at, m);
    band_ = false;
    cut_ = area_;
    if (fills_.size() == firstFill) return;
    own_.assign(fills_.begin() + static_cast<std::ptrdiff_t>(firstFill), fills_.end());
    ownPoints_.assign(points_.begin() + static_cast<std::ptrdiff_t>(firstPoint), points_.end());
    fills_.resize(firstFill);
    points_.resize(firstPoint);
    const Bounds own = boxOf(ownPoints_);
    const float x0 = own.x0, y0 = own.y0, x1 = own.x1, y1 = own.y1;
    const float w = x1 - x0, h = y1 - y0;
    if (w < 2 || h < 2) return;

    auto copy = [&](float dx, float dy) {
        if (x1 + dx <= output_.x || x0 + dx >= output_.x + output_.w || y1 + dy <= output_.y ||
            y0 + dy >= output_.y + output_.h)
            return;
        for (const Fill& f : own_) {
            const auto first = static_cast<std::uint32_t>(points_.size());
            for (std::uint32_t k = 0; k < f.count; ++k) {
                const Vec2 p = ownPoints_[f.first - firstPoint + k];
                points_.push_back(f.gridRect ? Vec2{std::round(p.x + dx), std::round(p.y + dy)}
                                             : Vec2{p.x + dx, p.y + dy});
            }
            fills_.push_back({first, f.count, f.color, f.gridRect});
        }
    };
    const float ax0 = area_.x, ax1 = area_.x + area_.w, ay0 = area_.y, ay1 = area_.y + area_.h;
    const float ox1 = output_.x + output_.w, oy1 = output_.y + output_.h;
    constexpr int kMostCopies = 64;  // per direction
    // How many steps of `step` it takes from [lo, hi] to reach beyond `to` (below or above it).
    auto stepsTo = [&](float lo, float hi, float step, float to) {
        const float gap = step < 0 ? hi - to : to - lo;
        return std::clamp(static_cast<int>(std::ceil(gap / std::fabs(step))), 0, kMostCopies);
    };
    if (x0 <= ax0 && x1 >= ax1 && y0 <= ay0 && y1 >= ay1) {
        // A backdrop: tiled over the whole output.
        const int left = stepsTo(x0, x1, -w, output_.x), right = stepsTo(x0, x1, w, ox1);
        const int up = stepsTo(y0, y1, -h, output_.y), down = stepsTo(y0, y1, h, oy1);
        for (int j = -left; j <= right; ++j) {
            for (int k = -up; k <= down; ++k) copy(w * static_cast<float>(j), h * static_cast<float>(k));
        }
        return;
    }
    // Across the band above or below, at its own height; beside the area only as far as it
    // reaches itself.
    const bool above = ay0 > output_.y && y0 <= ay0 && ay0 < y1, below = ay1 < oy1 && y0 < ay1 && ay1 <= y1;
    const bool beside = (ax0 > output_.x && x0 < ax0) || (ax1 < ox1 && x1 > ax1);
    if (above || below || beside) copy(0, 0);
    if (above) {
        for (int k = 1, n = stepsTo(y0, y1, -h, output_.y); k <= n; ++k) copy(0, -h * static_cast<float>(k));
    }
    if (below) {
        for (int k = 1, n = stepsTo(y0, y1, h, oy1); k <= n; ++k) copy(0, h * static_cast<float>(k));
    }
}

DrawList::Rect DrawList::onScreen(const Rect& r) const {
    const Vec2 a = box_.toGame({r.x, r.y}), b = box_.toGame({r.x + r.w, r.y + r.h});
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

DrawList::Bounds DrawList::boxOf(const std::vector<Vec2>& pts) {
    Bounds b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const Vec2& p : pts) {
        b.x0 = std::min(b.x0, p.x), b.x1 = std::max(b.x1, p.x);
        b.y0 = std::min(b.y0, p.y), b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

bool DrawList::visible(const Bounds& box, float margin) const {
    return box.x1 >= cut_.x - margin && box.y1 >= cut_.y - margin && box.x0 <= cut_.x + cut_.w + margin &&
           box.y0 <= cut_.y + cut_.h + margin;
}

bool DrawList::leavesBands() const {
    return area_.x > 0 || area_.y > 0 || area_.x + area_.w < output_.w || area_.y + area_.h < output_.h;
}

void DrawList::addPolygon(const std::vector<Vec2>& pts, Color color, bool mayBeGridRect) {
    if (pts.size() < 3 || color.a <= 0.002f) return;
    const Bounds box = boxOf(pts);
    if (mayBeGridRect && alongGrid(pts)) {
        if (!visible(box, 0)) return;
        const auto [x0, y0, x1, y1] = box;
        // Whole pixels, cut to the game's area (the output for the overlays).
        const float l = std::max(std::round(x0), cut_.x), t = std::max(std::round(y0), cut_.y);
        const float r = std::min(std::round(x1), cut_.x + cut_.w), b = std::min(std::round(y1), cut_.y + cut_.h);
        if (r <= l || b <= t) return;
        const bool overArea = l <= area_.x && t <= area_.y && r >= area_.x + area_.w && b >= area_.y + area_.h;
        if (veiling_ && overArea) veils_.push_back(color);
        if (!overlay_ && !band_ && color.a >= 1 && overArea) {
            // Everything of the scene before it is hidden; the bands' scenery stays.
            points_.resize(bandPoints_);
            fills_.resize(bandFills_);
            labels_.clear();
            covered_ = true;
        }
        const auto first = static_cast<std::uint32_t>(points_.size());
        points_.insert(points_.end(), {{l, t}, {r, t}, {r, b}, {l, b}});
        fills_.push_back({first, 4, color, true});
        return;
    }
    if (!visible(box, 2)) return;
    const auto first = static_cast<std::uint32_t>(points_.size());
    points_.insert(points_.end(), pts.begin(), pts.end());
    fills_.push_back({first, static_cast<std::uint32_t>(pts.size()), color, false});
}

// The picture's unit square through the sprite size, the object's world scale and its full
// rotation (a turn about x or y mirrors), seen from the front, in output pixels: false when it
// has no area.
bool DrawList::spriteMap(const Sprite& s, const Placement& at, const Mapping& m, SpriteMap& out) {
    const Vec3 ax = at.turn({at.scale.x * s.width, 0, 0});
    const Vec3 ay = at.turn({0, at.scale.y * s.height, 0});
    out.origin = m.toOutput(at.pos.x, at.pos.y);
    out.a00 = ax.x * m.ppu, out.a10 = -ax.y * m.ppu, out.a01 = ay.x * m.ppu, out.a11 = -ay.y * m.ppu;
    out.det = std::fabs(out.a00 * out.a11 - out.a01 * out.a10);
    return out.det >= 1e-6f;
}

// Whether any of a sprite can show: a sprite off the screen (a panel waiting beside it) costs no
// more than its box.
bool DrawList::spriteShows(const Sprite& s, const SpriteMap& f) {
    const Bounds& b = boundsOf(*s.picture.picture);
    shape_ = {f.map(b.x0, b.y0), f.map(b.x1, b.y0), f.map(b.x1, b.y1), f.map(b.x0, b.y1)};
    return visible(boxOf(shape_), 2);
}
bool DrawList::spriteShows(const Sprite& s, const Placement& at, const Mapping& m) {
    SpriteMap f;
    return s.color.a > 0 && spriteMap(s, at, m, f) && spriteShows(s, f);
}

void DrawList::addSprite(const SceneObject& o, const Placement& at, const Mapping& m) {
    auto& obj = const_cast<SceneObject&>(o);
    const Sprite& s = obj.sprite();
    SpriteMap f;
    if (s.color.a <= 0 || !spriteMap(s, at, m, f) || !spriteShows(s, f)) return;
    const float a00 = f.a00, a10 = f.a10, a01 = f.a01, a11 = f.a11, det = f.det;
    auto map = [&](float u, float v) { return f.map(u, v); };

    for (const PictureShape& sh : s.picture.picture->shapes) {
        const Color c = sh.color.tintedBy(s.color);
        if (c.a <= 0.002f) continue;
        shape_.clear();
        switch (sh.kind) {
            case PictureShape::Kind::Rect: {
                const float r = sh.angle * static_cast<float>(kPi / 180.0);
                const float cs = std::cos(r), sn = std::sin(r);
                const float hw = sh.w * 0.5f, hh = sh.h * 0.5f;
                const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
                for (const auto& k : corners)
                    shape_.push_back(map(sh.x + k[0] * cs - k[1] * sn, sh.y + k[0] * sn + k[1] * cs));
                break;
            }
            case PictureShape::Kind::Circle: {
                // Enough corners that the outline stays within a third of a pixel of round.
                const float radiusPx = sh.radius * std::sqrt(det);
                const int n = std::clamp(static_cast<int>(std::ceil(radiusPx * 0.5f)) * 2, 8, 56);
                for (const Vec2& u : unitCircle(n))
                    shape_.push_back(map(sh.x + sh.radius * u.x, sh.y + sh.radius * u.y));
                break;
            }
            case PictureShape::Kind::Polygon:
                for (std::size_t i = 0; i + 1 < sh.points.size(); i += 2)
                    shape_.push_back(map(sh.points[i], sh.points[i + 1]));
                break;
            case PictureShape::Kind::RoundRect:
                addRoundRect(sh, map(sh.x, sh.y), a00, a10, a01, a11, c);
                break;
        }
        const bool plainRect =
            sh.kind == PictureShape::Kind::Rect || (sh.kind == PictureShape::Kind::RoundRect && shape_.size() == 4);
        addPolygon(shape_, c, plainRect);
    }
}

// A round rect: its sides through the sprite's map (a00 a01; a10 a11), its corners quarter
// circles in output pixels with as few corners as keep them within about a third of a pixel
// of round. Upright on the screen it is painted like a rectangle on whole pixels (neighbours
// neither gap nor overlap), as a band of the full width between two caps that hold the
// corners, so that only the caps' rows take the filler's edges (where the band is taller than
// the caps); otherwise it is one polygon.
// Corners under half a pixel leave a plain rectangle. The outline goes into shape_ when it is
// one polygon; the pieces of an upright one are added here, in `color`.
void DrawList::addRoundRect(const PictureShape& sh, Vec2 centre, float a00, float a10, float a01, float a11,
                            Color color) {
    const float t = sh.angle * static_cast<float>(kPi / 180.0);
    const float cs = std::cos(t), sn = std::sin(t);
    Vec2 u{a00 * cs + a01 * sn, a10 * cs + a11 * sn};    // the shape's own x axis, mapped
    Vec2 v{-a00 * sn + a01 * cs, -a10 * sn + a11 * cs};  // and its y axis
    const float lu = length(u.x, u.y), lv = length(v.x, v.y);
    if (lu < 1e-6f || lv < 1e-6f) return;
    u = {u.x / lu, u.y / lu};
    v = {v.x / lv, v.y / lv};
    const float hu = lu * sh.w * 0.5f, hv = lv * sh.h * 0.5f;
    const float r = std::clamp(sh.radius, 0.0f, 0.5f) * 2 * std::min(std::fabs(hu), std::fabs(hv));
    if (r < 0.5f) {
        for (const auto& k : {std::array<float, 2>{1, 1}, {-1, 1}, {-1, -1}, {1, -1}})
            shape_.push_back(
                {centre.x + k[0] * hu * u.x + k[1] * hv * v.x, centre.y + k[0] * hu * u.y + k[1] * hv * v.y});
        return;
    }
    const int n = std::clamp(static_cast<int>(std::ceil(0.94f * std::sqrt(r))), 1, 8);
    const std::vector<Vec2>& ring = unitCircle(4 * n);
    const bool upright =
        (std::fabs(u.y) < 1e-4f && std::fabs(v.x) < 1e-4f) || (std::fabs(u.x) < 1e-4f && std::fabs(v.y) < 1e-4f);
    if (upright) {
        const float halfW = std::fabs(hu * u.x) + std::fabs(hv * v.x),
                    halfH = std::fabs(hu * u.y) + std::fabs(hv * v.y);
        const float x0 = std::round(centre.x - halfW), x1 = std::round(centre.x + halfW);
        const float y0 = std::round(centre.y - halfH), y1 = std::round(centre.y + halfH);
        const float radius = std::min({std::round(r), std::floor((x1 - x0) / 2), std::floor((y1 - y0) / 2)});
        // Worth it where the band is taller than its caps; a short shape is one polygon.
        if (radius >= 1 && y1 - y0 >= 4 * radius) {
            // The caps, each over two corners: ring[i] lies at 2 pi i / 4n, clockwise on the
            // screen (y points down), so the top cap runs left, top, right and the bottom cap
            // right, bottom, left; each closes along the band's edge.
            const float top = y0 + radius, bottom = y1 - radius;
            const struct {
                float cy;
                float cx[2];
                int from[2];
            } caps[2] = {{top, {x0 + radius, x1 - radius}, {2 * n, 3 * n}},
                         {bottom, {x1 - radius, x0 + radius}, {0, n}}};
            for (const auto& cap : caps) {
                shape_.clear();
                for (int k = 0; k < 2; ++k) {
                    for (int j = 0; j <= n; ++j) {
                        const Vec2 e = ring[static_cast<std::size_t>((cap.from[k] + j) % (4 * n))];
                        shape_.push_back({cap.cx[k] + radius * e.x, cap.cy + radius * e.y});
                    }
                }
                addPolygon(shape_, color, false);
            }
            shape_ = {{x0, y0 + radius}, {x1, y0 + radius}, {x1, y1 - radius}, {x0, y1 - radius}};
            addPolygon(shape_, color, true);
            shape_.clear();
            return;
        }
    }
    const float du = std::fabs(hu) - r, dv = std::fabs(hv) - r;
    const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int k = 0; k < 4; ++k) {
        const Vec2 c{centre.x + signs[k][0] * du * u.x + signs[k][1] * dv * v.x,
                     centre.y + signs[k][0] * du * u.y + signs[k][1] * dv * v.y};
        for (int j = 0; j <= n; ++j) {
            const Vec2 e = ring[static_cast<std::size_t>((k * n + j) % (4 * n))];
            shape_.push_back({c.x + r * (e.x * u.x + e.y * v.x), c.y + r * (e.x * u.y + e.y * v.y)});
        }
    }
}

// The box of every shape of a picture, in picture units.
const DrawList::Bounds& DrawList::boundsOf(const Picture& picture) {
    auto it = bounds_.find(&picture);
    if (it != bounds_.end()) return it->second;
    Bounds b{0, 0, 0, 0};
    bool first = true;
    auto add = [&](float x, float y) {
        b = first ? Bounds{x, y, x, y}
                  : Bounds{std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
        first = false;
    };
    for (const PictureShape& sh : picture.shapes) {
        switch (sh.kind) {
            case PictureShape::Kind::Rect:
            case PictureShape::Kind::RoundRect: {
                const float r = sh.angle * static_cast<float>(kPi / 180.0);
                const float cs = std::fabs(std::cos(r)), sn = std::fabs(std::sin(r));
                const float hx = sh.w * 0.5f * cs + sh.h * 0.5f * sn, hy = sh.w * 0.5f * sn + sh.h * 0.5f * cs;
                add(sh.x - hx, sh.y - hy);
                add(sh.x + hx, sh.y + hy);
                break;
            }
            case PictureShape::Kind::Circle:
                add(sh.x - sh.radius, sh.y - sh.radius);
                add(sh.x + sh.radius, sh.y + sh.radius);
                break;
            case PictureShape::Kind::Polygon:
                for (std::size_t i = 0; i + 1 < sh.points.size(); i += 2) add(sh.points[i], sh.points[i + 1]);
                break;
        }
    }
    return bounds_[&picture] = b;
}

// The colour a picture shows most: sampled on a grid, the topmost shape at each point.
Color DrawList::mainColour(const Picture& picture) {
    auto it = mainColours_.find(&picture);
    if (it != mainColours_.end()) return it->second;
    std::vector<int> votes(picture.shapes.size(), 0);
    for (int gy = 0; gy < 9; ++gy) {
        for (int gx = 0; gx < 9; ++gx) {
            const float x = -0.44f + 0.11f * static_cast<float>(gx), y = -0.44f + 0.11f * static_cast<float>(gy);
            for (std::size_t k = picture.shapes.size(); k-- > 0;) {
                if (picture.shapes[k].contains(x, y)) {
                    ++votes[k];
                    break;
                }
            }
        }
    }
    Color c{1, 1, 1, 1};
    if (!votes.empty())
        c = picture.shapes[static_cast<std::size_t>(std::max_element(votes.begin(), votes.end()) - votes.begin())]
                .color;
    return mainColours_[&picture] = c;
}

void DrawList::addTrail(const SceneObject& o, const Placement& at, const Mapping& m, double now) {
    auto& obj = const_cast<SceneObject&>(o);
    const Trail& t = obj.trail();
    if (t.points.empty() || t.time <= 0 || t.width <= 0) return;
    Color c = t.color;
    c = t.texture ? c.tintedBy(mainColour(*t.texture.picture)) : c.clamped();
    if (c.a <= 0) return;

    // Oldest first, the object's own position last; each point narrows and fades with age.
    std::vector<TrailPoint>& pts = trailPoints_;
    pts.clear();
    // Points closer to the last one kept than the trail is wide add quads, not shape.
    const float halfWidth = t.width * m.ppu * 0.5f;
    const float minStep = std::max(6.0f, 3.0f * halfWidth);
    for (const auto& p : t.points) {
        const Vec2 at = m.toOutput(p.position.x, p.position.y);
        if (!pts.empty()) {
            const float dx = at.x - pts.back().at.x, dy = at.y - pts.back().at.y;
            if (dx * dx + dy * dy < minStep * minStep) continue;
        }
        pts.push_back({at, std::clamp(static_cast<float>(1.0 - (now - p.born) / t.time), 0.0f, 1.0f)});
    }
    const Vec2 headAt = m.toOutput(at.pos.x, at.pos.y);
    const Vec2 last = pts.back().at;
    if (length(headAt.x - last.x, headAt.y - last.y) >= 0.5f)
        pts.push_back({headAt, 1.0f});
    else
        pts.back().life = 1.0f;  // the newest point is where the object is
    std::vector<Vec2>& left = left_;
    std::vector<Vec2>& right = right_;
    left.clear();
    right.clear();
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Vec2 a = pts[i == 0 ? 0 : i - 1].at, b = pts[i + 1 < pts.size() ? i + 1 : i].at;
        float dx = b.x - a.x, dy = b.y - a.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        if (len > 1e-5f) dx /= len, dy /= len;
        const float w = halfWidth * pts[i].life;
        left.push_back({pts[i].at.x - dy * w, pts[i].at.y + dx * w});
        right.push_back({pts[i].at.x + dy * w, pts[i].at.y - dx * w});
    }
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        Color seg = c;
        seg.a = c.a * (pts[i].life + pts[i + 1].life) * 0.5f;
        if (seg.a <= 0.002f) continue;
        const Vec2 quad[4] = {left[i], right[i], right[i + 1], left[i + 1]};
        Bounds box{quad[0].x, quad[0].y, quad[0].x, quad[0].y};
        for (const Vec2& p : quad) {
            box.x0 = std::min(box.x0, p.x), box.x1 = std::max(box.x1, p.x);
            box.y0 = std::min(box.y0, p.y), box.y1 = std::max(box.y1, p.y);
        }
        if (!visible(box, 2)) continue;
        const auto first = static_cast<std::uint32_t>(points_.size());
        points_.insert(points_.end(), std::begin(quad), std::end(quad));
        fills_.push_back({first, 4, seg, false, true});
    }
}

// A label's size and point on the output, or nothing when it cannot show: too small, or off
// the screen (a turned label stays within its size of its point).
std::optional<DrawList::LabelAt> DrawList::labelAt(const TextLabel& label, const Placement& at,
                                                   const Mapping& m) const {
    if (label.color.clamped().a <= 0) return std::nullopt;
    LabelAt l;
    l.ax = at.turn({1, 0, 0});
    const Vec3 ay = at.turn({0, std::fabs(at.scale.y), 0});
    // A mirrored label is drawn readable, not upside down.
    if (l.ax.x * ay.y - l.ax.y * ay.x < 0) l.ax = -l.ax;
    l.px = label.size * length(ay.x, ay.y) * m.ppu;
    if (l.px < 3 || std::fabs(at.scale.x) < 1e-4f) return std::nullopt;
    l.at = m.toOutput(at.pos.x, at.pos.y);
    const float guess = l.px * (0.7f * static_cast<float>(label.text.size()) + 1.0f);
    if (l.at.x + guess < area_.x || l.at.x - guess > area_.x + area_.w || l.at.y + guess < area_.y ||
        l.at.y - guess > area_.y + area_.h)
        return std::nullopt;
    return l;
}

void DrawList::addText(const SceneObject& o, const Placement& place, const Mapping& m) {
    auto& obj = const_cast<SceneObject&>(o);
    const TextLabel& label = obj.text();
    const std::optional<LabelAt> where = labelAt(label, place, m);
    if (!where) return;
    const Vec3 ax = where->ax;
    Vec2 at = where->at;
    Label l;
    l.text = label.text;
    l.px = where->px;
    l.anchor = label.anchor;
    l.stretch = std::fabs(place.scale.x) / std::fabs(place.scale.y);
    l.angle = std::atan2(-ax.y, ax.x);
    if (std::fabs(l.angle) < 1e-4f) l.angle = 0;
    // Upright and unstretched: on whole pixels, as crisp as the font allows.
    if (l.angle == 0 && std::fabs(l.stretch - 1.0f) < 0.01f) {
        l.stretch = 1;
        at = {std::round(at.x), std::round(at.y)};
    }
    l.at = at;
    l.color = label.color.clamped();
    l.shadow = l.px >= 10;
    l.fillsBefore = static_cast<std::uint32_t>(fills_.size());
    labels_.push_back(std::move(l));
}

void DrawList::addOverlayRect(float x, float y, float w, float h, Color color) {
    const Vec2 a = box_.toOutput({x, y}), b = box_.toOutput({x + w, y + h});
    shape_ = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
    addPolygon(shape_, color.clamped(), true);
}

void DrawList::addOverlayText(const std::string& text, float px, float x, float y, Color color) {
    Label l;
    l.text = text;
    l.px = px * box_.scale;
    const Vec2 at = box_.toOutput({x, y});
    l.at = {std::round(at.x), std::round(at.y)};
    l.color = color.clamped();
    l.fillsBefore = static_cast<std::uint32_t>(fills_.size());
    labels_.push_back(std::move(l));
}

std::uint64_t hashLabel(std::uint64_t h, const DrawList::Label& l) {
    h = hashBytes(h, l.text.data(), l.text.size());
    h = hashValue(h, l.px);
    h = hashValue(h, l.anchor);
    h = hashValue(h, l.at);
    h = hashValue(h, l.angle);
    h = hashValue(h, l.stretch);
    h = hashValue(h, l.color);
    return hashValue(h, l.shadow);
}

std::uint64_t DrawList::fingerprint() const {
    std::uint64_t h = kHashStart;
    h = hashValue(h, area_);
    h = hashValue(h, gradient_);
    // Bars and filled bands look alike where there are no bands.
    h = hashValue(h, filled_ && leavesBands());
    h = hashValue(h, bars_);
    h = hashValue(h, top_);
    h = hashValue(h, bottom_);
    h = hashValue(h, covered_);
    h = hashBytes(h, points_.data(), points_.size() * sizeof(Vec2));
    for (const Fill& f : fills_) {
        h = hashValue(h, f.first);
        h = hashValue(h, f.count);
        h = hashValue(h, f.color);
        h = hashValue(h, f.gridRect);
        h = hashValue(h, f.fleeting);
    }
    for (const Label& l : labels_) h = hashValue(hashLabel(h, l), l.fillsBefore);
    h = hashValue(h, static_cast<std::uint64_t>(sceneFills_));  // the same width in every build
    h = hashValue(h, static_cast<std::uint64_t>(bandFills_));
    for (const Color& c : veils_) h = hashValue(h, c);
    return h;
}

}  // namespace engine
