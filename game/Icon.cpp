/*
 * Reads colours and pictures out of the built scenes and rasterises them into a square image.
 * iconLook builds the run and menu scenes, finds the behaviours it needs by type and gathers what
 * the icon shows in an IconLook; a gap it meets in the data becomes a std::runtime_error.
 * paintIcon works from that look alone, back to front: gradient, wall tiles, trail, hero. Wall and
 * hero both go through paintPicture, which turns each shape into a polygon of pixel points.
 * cssColour stands apart and formats a colour as text.
 */
#include "game/Icon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "foundation/Names.h"
#include "run/Control.h"
#include "run/Gener.h"
#include "run/LevelColors.h"

namespace game {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The first object in a tree that carries a behaviour of class T, or null.
template <class T>
engine::SceneObject* carrying(engine::SceneObject& o) {
    // The object itself is tested before its children, depth first, so a parent wins over a
    // descendant that carries the same behaviour.
    if (o.find<T>()) return &o;
    for (const auto& child : o.children()) {
        if (engine::SceneObject* hit = carrying<T>(*child)) return hit;
    }
    return nullptr;
}

// Any problem in building the scene is fatal here, and the exception carries the first one's text.
// The caller must hold the returned roots while it uses references or pointers to their objects.
std::vector<std::shared_ptr<engine::SceneObject>> sceneObjects(const engine::SceneLibrary& scenes,
                                                               const std::string& name) {
    const int index = scenes.indexOf(name);
    if (index < 0) throw std::runtime_error("the scene data has no scene \"" + name + "\"");
    std::vector<engine::Problem> problems;
    auto roots = scenes.buildScene(index, problems);
    if (!problems.empty()) throw std::runtime_error(problems.front().text());
    return roots;
}

// `where` is the whole message of the exception. The reference points into `roots`, so it must not
// outlive them.
template <class T>
T& behaviourIn(const std::vector<std::shared_ptr<engine::SceneObject>>& roots, const std::string& where) {
    for (const auto& r : roots) {
        if (engine::SceneObject* o = carrying<T>(*r)) return o->get<T>();
    }
    throw std::runtime_error(where);
}

// Paints a picture's shapes (picture units, y up, -0.5..0.5) centred on (cx, cy) in pixels,
// `sx` × `sy` pixels per picture unit (a negative `sx` mirrors it), tinted.
void paintPicture(engine::Raster& raster, const engine::Picture& picture, float cx, float cy, float sx, float sy,
                  engine::Color tint) {
    std::vector<engine::Vec2> pts;
    auto at = [&](float u, float v) { return engine::Vec2{cx + u * sx, cy - v * sy}; };
    for (const engine::PictureShape& sh : picture.shapes) {
        pts.clear();
        switch (sh.kind) {
            case engine::PictureShape::Kind::Rect: {
                const float r = sh.angle * static_cast<float>(kPi / 180.0);
                const float cs = std::cos(r), sn = std::sin(r), hw = sh.w * 0.5f, hh = sh.h * 0.5f;
                // The corners go round the rectangle in order; another order would make the
                // outline cross itself.
                for (const auto& [ku, kv] : {std::pair{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}})
                    pts.push_back(at(sh.x + ku * cs - kv * sn, sh.y + ku * sn + kv * cs));
                break;
            }
            case engine::PictureShape::Kind::RoundRect: {
                // Corners of `radius` times the drawn shorter side, as the DrawList draws them.
                const float r = sh.angle * static_cast<float>(kPi / 180.0);
                const float cs = std::cos(r), sn = std::sin(r), hw = sh.w * 0.5f, hh = sh.h * 0.5f;
                const float ax = std::fabs(sx), ay = std::fabs(sy);
                // The corner is worked out in pixels so that it stays round when sx and sy differ.
                // A 1 x 1 shape with radius 0.25 at 100 x 40 pixels gets 0.25 * 2 * min(50, 20) =
                // 10 pixels, which is cu = 0.1 and cv = 0.25 picture units. fabs allows for a
                // mirrored sx, and 1e-6 keeps a zero scale from dividing by zero.
                const float corner = std::clamp(sh.radius, 0.0f, 0.5f) * 2 * std::min(hw * ax, hh * ay);
                const float cu = corner / std::max(ax, 1e-6f), cv = corner / std::max(ay, 1e-6f);
                // In the order of the quarter turns below: k = 0 sweeps 0 to 90 degrees at the top
                // right, then top left, bottom left and bottom right. The straight sides need no
                // points of their own, as they join one arc's end to the next arc's start.
                const std::pair<float, float> centres[4] = {
                    {hw - cu, hh - cv}, {-hw + cu, hh - cv}, {-hw + cu, -hh + cv}, {hw - cu, -hh + cv}};
                for (int k = 0; k < 4; ++k) {
                    for (int i = 0; i <= 24; ++i) {
                        const double a = kPi / 2 * (k + i / 24.0);
                        const float u = centres[k].first + cu * static_cast<float>(std::cos(a)),
                                    v = centres[k].second + cv * static_cast<float>(std::sin(a));
                        pts.push_back(at(sh.x + u * cs - v * sn, sh.y + u * sn + v * cs));
                    }
                }
                break;
            }
            case engine::PictureShape::Kind::Circle:
                for (int i = 0; i < 96; ++i) {
                    const double a = 2 * kPi * i / 96;
                    pts.push_back(at(sh.x + sh.radius * static_cast<float>(std::cos(a)),
                                     sh.y + sh.radius * static_cast<float>(std::sin(a))));
                }
                break;
            case engine::PictureShape::Kind::Polygon:
                // The points are a flat list of x, y pairs; a last x without its y is dropped.
                for (std::size_t i = 0; i + 1 < sh.points.size(); i += 2)
                    pts.push_back(at(sh.points[i], sh.points[i + 1]));
                break;
        }
        if (pts.size() >= 3) raster.fillPolygon(pts.data(), pts.size(), sh.color.tintedBy(tint));
    }
}

}  // namespace

IconLook iconLook(const engine::SceneLibrary& library) {
    IconLook look;
    const auto run = sceneObjects(library, scenes::run);
    const auto& colours = behaviourIn<run::ColorMainGenerate>(run, "the run scene \"1\" has no ColorMainGenerate");
    look.background = colours.CurColorBg;
    look.wall = colours.CurColorWall;
    const auto& control = behaviourIn<run::Control>(run, "the run scene \"1\" has no hero (Control)");
    if (control.Sprites.empty() || !control.Sprites.front())
        throw std::runtime_error("the hero's Control in scene \"1\" has no Sprites[0]");
    // A plain pointer is kept while the local scene roots go away on return, so the picture must
    // be owned outside them. The same holds for wallPicture.
    look.hero = control.Sprites.front().picture;

    const auto& generator = behaviourIn<run::Gener>(run, "the run scene \"1\" has no generator (Gener)");
    if (generator.Elements.empty() || !generator.Elements.front())
        throw std::runtime_error("the generator in scene \"1\" has no Elements[0]");
    // The element is itself a small tree, and the wall may sit anywhere in it.
    engine::SceneObject* wall = carrying<run::ColorOnWall>(*generator.Elements.front());
    if (!wall || !wall->hasSprite() || !wall->sprite().picture)
        throw std::runtime_error("the generator's first element has no wall (a sprite with ColorOnWall)");
    look.wallPicture = wall->sprite().picture.picture;

    const auto menu = sceneObjects(library, scenes::menuName);
    // Just the scene's root objects are looked at; a camera on a child would not be found.
    const auto camera = std::find_if(menu.begin(), menu.end(), [](const auto& r) { return r->hasCamera(); });
    if (camera == menu.end()) throw std::runtime_error("the menu scene has no camera");
    look.menuBackground = (*camera)->camera().background;
    return look;
}

engine::Pixels paintIcon(const IconLook& look, int size, bool maskable) {
    engine::Pixels px;
    px.resize(size, size);
    engine::Raster raster(px);
    const float s = static_cast<float>(size);
    const engine::Color bg = look.background.clamped();
    raster.fillVerticalGradient(px.bounds(), bg.mixedWith({1, 1, 1, 1}, 0.1f), bg.mixedWith({0, 0, 0, 1}, 0.25f));

    // The walls: their inner side toward the corridor, as in a run (the left one mirrored),
    // tiles of the wall's own shape (3.5 : 1) on whole pixels, stacked from the bottom.
    const float strip = std::round(s * (maskable ? 0.16f : 0.18f));
    // At size 192, not maskable, strip = round(34.56) = 35, tileW = 83.3 and tileH = round(23.8) =
    // 24. The minimum of 1 matters for tiny sizes: with a height of 0 the loop below would never
    // end.
    const float tileW = strip / 0.42f, tileH = std::max(1.0f, std::round(tileW / 3.5f));
    for (int side : {-1, 1}) {
        const float inner = side < 0 ? strip : s - strip;  // where the corridor begins
        const int x0 = static_cast<int>(side < 0 ? 0 : inner), x1 = static_cast<int>(side < 0 ? inner : s);
        raster.setClip({x0, 0, x1, size});
        // The tile's inner edge lies on the strip's edge and the rest runs off the icon. At 192
        // the left tile is centred at -6.7 and spans -48.3 to 35, the right one spans 157 to
        // 240.3.
        const float cx = inner + static_cast<float>(side) * tileW * 0.5f;
        for (float y = s - tileH * 0.5f; y > -tileH; y -= tileH)
            paintPicture(raster, *look.wallPicture, cx, y, static_cast<float>(side) * tileW, tileH, look.wall);
    }
    // Without this the trail and the hero would be cut to the right strip.
    raster.setClip(px.bounds());

    // Hero 1, a little below the middle, over a short trail that fades away below it (three
    // nested wedges, lighter toward the tip).
    const float hero = s * (maskable ? 0.40f : 0.50f);
    // A maskable hero's square spans 0.3 to 0.7 of the size across and 0.36 to 0.76 down. Its
    // farthest corners are about 0.33 from the middle, inside the 0.4 radius of the kept circle;
    // the trail's tip at 0.94 reaches past it.
    const float cx = s * 0.5f, cy = s * 0.56f;
    for (float length : {0.95f, 0.65f, 0.35f}) {
        const float half = hero * 0.2f * (0.6f + 0.4f * length);
        const engine::Vec2 wedge[3] = {{cx - half, cy}, {cx + half, cy}, {cx, cy + hero * length}};
        // The wedges overlap, so three faint layers add up near the hero and the longest one alone
        // reaches the tip.
        raster.fillPolygon(wedge, 3, {1, 1, 1, 0.13f});
    }
    paintPicture(raster, *look.hero, cx, cy, hero, hero, {1, 1, 1, 1});
    return px;
}

std::string cssColour(engine::Color c) {
    const engine::Color k = c.clamped();
    auto byte = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    // Exactly '#', six digits and the closing zero. This relies on the clamping above to hold each
    // channel to two digits; 0.5 becomes lround(127.5) = 128, written "80".
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(k.r), byte(k.g), byte(k.b));
    return buf;
}

}  // namespace game
