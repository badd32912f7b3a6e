/*
 * Turns the engine's scene, its trails and labels, and the test ads into flat lists of triangles,
 * rectangles and text images, and paints them through an SDL renderer. prepare() walks the active
 * objects, converts world units to output pixels and fills these lists; along the way each item
 * leaves a box and a hash, from which computeTiles() derives one signature per tile. dirtyRects()
 * compares the signatures with those kept by markShown(), draw() repaints the whole output or one
 * such region from the same lists, and markShown() belongs after the drawing. updateTrails() is
 * separate: it ages and extends the trail points that prepare() reads. Text images are cached
 * between frames by content and dropped when unused, so frame-to-frame cost depends mostly on what
 * changed.
 */
#include "app/SdlRenderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>

#include "app/Png.h"

namespace app {

namespace {

// Bold reads best on the small, busy phone screen; the regular face is the fallback.
const char* const kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

constexpr double kPi = 3.14159265358979323846;

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_Color toSdl(engine::Color c) { return {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)}; }

// Tints one colour by another, channel by channel and alpha included. Both sides are clamped
// first, so an over-bright tint cannot lift the product above 1.
engine::Color times(engine::Color a, engine::Color b) {
    const engine::Color x = a.clamped(), y = b.clamped();
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}

// Blends from a (t = 0) to b (t = 1) and forces full alpha, because the results are used for the
// background and bars, which have nothing behind them. A channel of 0.2 mixed 0.07 toward white
// becomes 0.256.
engine::Color mixColor(engine::Color a, engine::Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

// FNV-1a style hash that takes the running value as h, so calls can be chained and their order
// matters. It reads raw bytes: pass only values without padding, or equal values may hash
// differently and cause needless redraws.
std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Twice the signed area of the triangle o, a, b, which also tells on which side of the line o-a
// the point b lies. With y pointing down, (0,0), (1,0), (0,1) gives +1, a clockwise turn on
// screen.
float cross(SDL_FPoint o, SDL_FPoint a, SDL_FPoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Twice the signed area (positive: clockwise on screen, where y points down).
float signedArea2(const std::vector<SDL_FPoint>& p) {
    // The shoelace sum; the modulo closes the outline from the last corner back to the first. The
    // unit square (0,0), (1,0), (1,1), (0,1) gives 2.
    float a = 0;
    for (std::size_t i = 0, n = p.size(); i < n; ++i) {
        const SDL_FPoint u = p[i], v = p[(i + 1) % n];
        a += u.x * v.y - v.x * u.y;
    }
    return a;
}

// Multiplying by orient lets one test serve both windings. Points exactly on an edge count as
// inside, so the ear cutting in fillPolygon() refuses an ear that another corner merely touches.
bool insideTriangle(SDL_FPoint p, SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, float orient) {
    return cross(a, b, p) * orient >= 0 && cross(b, c, p) * orient >= 0 && cross(c, a, p) * orient >= 0;
}

// A rectangle whose sides run along the screen's axes.
bool alongGrid(const std::vector<SDL_FPoint>& p) {
    // Each side must have almost no extent in x or in y, within a hundredth of a pixel. A
    // rectangle turned by 90 degrees therefore still passes, which is why the mapped corners are
    // tested and not the shape's angle.
    if (p.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const SDL_FPoint a = p[i], b = p[(i + 1) % 4];
        if (std::fabs(a.x - b.x) > 0.01f && std::fabs(a.y - b.y) > 0.01f) return false;
    }
    return true;
}

// Returns n points on a circle of radius 1, computed once per n. The map keeps its elements in
// place when it grows, so a returned reference stays valid after other sizes are added.
// addSprite() asks only for even counts from 8 to 56, so at most 25 rings are stored.
const std::vector<SDL_FPoint>& unitCircle(int n) {
    static std::unordered_map<int, std::vector<SDL_FPoint>> cache;
    auto& ring = cache[n];
    if (ring.empty()) {
        for (int i = 0; i < n; ++i) {
            const double a = 2 * kPi * i / n;
            ring.push_back({static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))});
        }
    }
    return ring;
}

// Tests a point given in the picture's own coordinates, before any sprite size or object transform
// is applied. A shape of an unhandled kind contains nothing.
bool shapeContains(const engine::PictureShape& sh, float px, float py) {
    switch (sh.kind) {
        case engine::PictureShape::Kind::Rect: {
            // Instead of turning the rectangle, the point is turned back by the same angle about
            // the rectangle's centre, so it can be compared with plain half sizes. Angles are
            // stored in degrees.
            const float r = -sh.angle * static_cast<float>(kPi / 180.0);
            const float dx = px - sh.x, dy = py - sh.y;
            const float u = dx * std::cos(r) - dy * std::sin(r), v = dx * std::sin(r) + dy * std::cos(r);
            return std::fabs(u) <= sh.w * 0.5f && std::fabs(v) <= sh.h * 0.5f;
        }
        case engine::PictureShape::Kind::Circle:
            return (px - sh.x) * (px - sh.x) + (py - sh.y) * (py - sh.y) <= sh.radius * sh.radius;
        case engine::PictureShape::Kind::Polygon: {
            bool in = false;
            const std::size_t n = sh.points.size() / 2;
            // Even-odd rule: each edge crossed by a ray toward larger x flips the answer. With no
            // points, n - 1 wraps to a huge value, but the loop then never runs and the result is
            // false.
            for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
                const float xi = sh.points[2 * i], yi = sh.points[2 * i + 1], xj = sh.points[2 * j],
                            yj = sh.points[2 * j + 1];
                // The first comparison is true only when the edge spans py, so yi and yj differ
                // and the division by yj - yi cannot be by zero. Horizontal edges drop out the
                // same way.
                if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
            }
            return in;
        }
    }
    return false;
}

}  // namespace

// The colour a picture shows most: sampled on a grid, the topmost shape at each point.
engine::Color SdlRenderer::mainColour(const engine::Picture& picture) {
    // The answer is cached under the picture's address, so it relies on the picture staying where
    // it is and keeping its shapes; later changes to them would not be noticed.
    auto it = mainColours_.find(&picture);
    if (it != mainColours_.end()) return it->second;
    std::vector<int> votes(picture.shapes.size(), 0);
    // 81 sample points from -0.44 to 0.44 in steps of 0.11, which keeps them just inside the
    // picture's unit square centred on zero.
    for (int gy = 0; gy < 9; ++gy) {
        for (int gx = 0; gx < 9; ++gx) {
            const float x = -0.44f + 0.11f * static_cast<float>(gx), y = -0.44f + 0.11f * static_cast<float>(gy);
            // Shapes are drawn in list order, so the last one is on top: the search runs backwards
            // and stops at the first hit. The k-- > 0 form ends correctly for an unsigned counter,
            // even for an empty list.
            for (std::size_t k = picture.shapes.size(); k-- > 0;) {
                if (shapeContains(picture.shapes[k], x, y)) {
                    ++votes[k];
                    break;
                }
            }
        }
    }
    // White leaves a tint unchanged, so a picture without shapes has no effect on a trail. With
    // equal votes the earliest shape wins, and that includes the case where no sample hit
    // anything.
    engine::Color c{1, 1, 1, 1};
    if (!votes.empty())
        c = picture.shapes[static_cast<std::size_t>(std::max_element(votes.begin(), votes.end()) - votes.begin())]
                .color;
    return mainColours_[&picture] = c;
}

Letterbox letterboxFor(int outputWidth, int outputHeight) {
    Letterbox b;
    // The smaller ratio is taken so that the whole game area fits: if the width allows a scale of
    // 2.0 and the height 1.5, the scale is 1.5 and the spare width becomes two equal side bars.
    // The lower bound keeps the scale positive for an output without size.
    b.scale = std::max(1e-3f, std::min(outputWidth / kGameWidth, outputHeight / kGameHeight));
    b.x = (outputWidth - kGameWidth * b.scale) * 0.5f;
    b.y = (outputHeight - kGameHeight * b.scale) * 0.5f;
    return b;
}

// World to output pixels for the main camera.
struct SdlRenderer::Mapping {
    float ppu;     // output pixels per world unit
    float cx, cy;  // output pixel of the camera's centre
    float camX, camY;
    // The y axis is flipped, since world y points up and output y down. With 100 pixels per unit,
    // the camera at (0, 0) and its centre at pixel (200, 400), the world point (1, 2) lands on
    // (300, 200).
    SDL_FPoint toOutput(float wx, float wy) const { return {cx + (wx - camX) * ppu, cy - (wy - camY) * ppu}; }
};

std::unique_ptr<SdlRenderer> SdlRenderer::create(SDL_Renderer* renderer, std::string& error) {
    // The font library may already have been started elsewhere, so it is initialised only if
    // needed. Nothing here shuts it down again.
    if (!TTF_WasInit() && TTF_Init() != 0) {
        error = std::string("font engine: ") + TTF_GetError();
        return nullptr;
    }
    // From here on r owns whatever is acquired, so the early returns below release the font and
    // texture through the destructor, which accepts either being null.
    std::unique_ptr<SdlRenderer> r(new SdlRenderer(renderer));
    for (const char* path : kFonts) {
        r->font_ = TTF_OpenFont(path, 32);
        if (r->font_) break;
    }
    if (!r->font_) {
        error = std::string("cannot open the DejaVu Sans font (package fonts-dejavu-core): ") + TTF_GetError();
        return nullptr;
    }
    // Must match the size the font was just opened with: textImage() changes the font size only
    // when the wanted size differs from this field.
    r->fontPx_ = 32;
    // Small see-through triangles are drawn with a white texture (see triangle()).
    r->white_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, 1);
    // One opaque white pixel, four bytes per row. White multiplied by the vertex colour leaves
    // that colour as it is, so a textured triangle looks the same as a plain one.
    const Uint32 white = 0xffffffffu;
    if (!r->white_ || SDL_UpdateTexture(r->white_, nullptr, &white, 4) != 0) {
        error = std::string("cannot make a texture: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetTextureBlendMode(r->white_, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info{};
    // Set only for the software renderer; if the query fails it stays off. endItem() then cuts
    // vertex positions to whole pixels before hashing them.
    r->snap_ = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    TTF_SetFontHinting(r->font_, TTF_HINTING_LIGHT);
    return r;
}

SdlRenderer::~SdlRenderer() {
    // The textures belong to the SDL renderer that made them, so this object has to be destroyed
    // before that renderer. The renderer itself is not owned and is left alone.
    if (white_) SDL_DestroyTexture(white_);
    for (auto& [key, image] : texts_) SDL_DestroyTexture(image.texture);
    if (font_) TTF_CloseFont(font_);
}

// --- What changed since the frame on screen ------------------------------------------------------
// Every sprite, trail and label is an item with its box and a hash of what it draws. The
// game's area is cut into tiles; a tile's signature folds the hashes of the items over it, so
// a tile whose signature differs from the one on screen must be drawn again.

void SdlRenderer::beginItem() {
    // Remembers how long each list is, so that endItem() can find exactly what was added in
    // between. The flag makes the next triangle open a new batch; a batch shared by two items
    // would have its indices shifted twice in endItem().
    item_ = {vertices_.size(), batches_.size(), textDraws_.size()};
    newItem_ = true;
}

// Closes the item opened by beginItem(): finishes its batches, then records one box around
// everything it draws and one hash of its content for computeTiles(). Call it exactly once per
// beginItem().
void SdlRenderer::endItem() {
    newItem_ = false;
    if (snap_) {
        // The software renderer takes whole pixels (it truncates); so do the hashes, and a
        // shape that moved less than a pixel needs no drawing.
        for (std::size_t v = item_.vertices; v < vertices_.size(); ++v) {
            SDL_FPoint& p = vertices_[v].position;
            p = {static_cast<float>(static_cast<int>(p.x)), static_cast<float>(static_cast<int>(p.y))};
        }
    }
    std::uint64_t h = 1469598103934665603ull;
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    auto grow = [&](const SDL_Rect& r) {
        x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
        x1 = std::max(x1, r.x + r.w), y1 = std::max(y1, r.y + r.h);
    };
    // Rectangles already carry their box from fillRect(); for triangles the box and the range of
    // vertices used are found through the indices.
    for (std::size_t b = item_.batches; b < batches_.size(); ++b) {
        Batch& batch = batches_[b];
        if (!batch.rect) {
            float bx0 = 1e9f, by0 = 1e9f, bx1 = -1e9f, by1 = -1e9f;
            int v0 = INT32_MAX, v1 = -1;
            for (int i = batch.first; i < batch.first + batch.count; ++i) {
                const int v = indices_[static_cast<std::size_t>(i)];
                v0 = std::min(v0, v), v1 = std::max(v1, v);
                const SDL_FPoint p = vertices_[static_cast<std::size_t>(v)].position;
                bx0 = std::min(bx0, p.x), by0 = std::min(by0, p.y), bx1 = std::max(bx1, p.x), by1 = std::max(by1, p.y);
            }
            // SDL looks at every vertex it is handed on each call: hand it only the batch's own.
            for (int i = batch.first; i < batch.first + batch.count; ++i) indices_[static_cast<std::size_t>(i)] -= v0;
            batch.vfirst = v0;
            batch.vcount = v1 - v0 + 1;
            // Widened by at least a pixel on each side, so that rounding in the rasteriser cannot
            // touch a pixel outside the box. A span of 10.2 to 20.7 gives x = 9 and a width of 14,
            // thus 9 to 23.
            batch.box = {static_cast<int>(std::floor(bx0)) - 1, static_cast<int>(std::floor(by0)) - 1,
                         static_cast<int>(std::ceil(bx1 - bx0)) + 3, static_cast<int>(std::ceil(by1 - by0)) + 3};
        }
        grow(batch.box);
        h = fnv(h, &batch.blend, sizeof batch.blend);
        // Rectangles have no vertices, so their area and colour are hashed here; the triangles'
        // positions and colours come in with the vertex data below.
        if (batch.rect) {
            h = fnv(h, &batch.area, sizeof batch.area);
            h = fnv(h, &batch.color, sizeof batch.color);
        }
    }
    if (vertices_.size() > item_.vertices)
        h = fnv(h, vertices_.data() + item_.vertices, (vertices_.size() - item_.vertices) * sizeof(SDL_Vertex));
    for (std::size_t t = item_.texts; t < textDraws_.size(); ++t) {
        const TextDraw& d = textDraws_[t];
        // The shadow and the turn may reach a little beyond the image.
        const float reach = d.angle != 0 ? std::hypot(d.dst.w, d.dst.h) : 0.0f;
        grow({static_cast<int>(std::floor(d.dst.x - reach)) - 2, static_cast<int>(std::floor(d.dst.y - reach)) - 2,
              static_cast<int>(std::ceil(d.dst.w + 2 * reach)) + 6,
              static_cast<int>(std::ceil(d.dst.h + 2 * reach)) + 6});
        // While an image stays cached, the same string, size, anchor and colour lead to the same
        // entry, so the pointer stands for all of these. Alpha is not part of the image and comes
        // in through d.color.
        h = fnv(h, &d.image, sizeof d.image);    // NOLINT(bugprone-sizeof-expression): the pointer is the key
        h = fnv(h, &d.shadow, sizeof d.shadow);  // NOLINT(bugprone-sizeof-expression): the pointer is the key
        h = fnv(h, &d.dst, sizeof d.dst);
        h = fnv(h, &d.angle, sizeof d.angle);
        h = fnv(h, &d.color, sizeof d.color);
    }
    // An item that drew nothing still has its starting extremes here, with x1 below x0, and leaves
    // no record.
    if (x1 > x0) items_.push_back({{x0, y0, x1 - x0, y1 - y0}, h});
}

void SdlRenderer::computeTiles() {
    // Rounded up, so a strip narrower than a tile at the right or bottom edge still gets its own
    // tile: an area one pixel wider than three tiles has four columns.
    tileCols_ = (clip_.w + kTile - 1) / kTile;
    tileRows_ = (clip_.h + kTile - 1) / kTile;
    std::uint64_t base = 1469598103934665603ull;
    // The background lies under each tile, so a change of its colours, or of whether it is hidden
    // at all, must change all signatures at once.
    base = fnv(base, &top_, sizeof top_);
    base = fnv(base, &bottom_, sizeof bottom_);
    base = fnv(base, &covered_, sizeof covered_);
    tiles_.assign(static_cast<std::size_t>(tileCols_) * static_cast<std::size_t>(tileRows_), base);
    // Items are folded in drawing order, and xor followed by multiply depends on order: two
    // overlapping items that swap places change the tile even though each looks the same as
    // before.
    for (const ItemRecord& it : items_) {
        // The range is clamped to the grid, so an item past the right edge gives an empty loop.
        // The last column is inclusive: a box ending exactly on a tile border also counts for the
        // next tile, which at worst repaints a little more.
        const int c0 = std::max(0, (it.box.x - clip_.x) / kTile),
                  c1 = std::min(tileCols_ - 1, (it.box.x + it.box.w - clip_.x) / kTile);
        const int r0 = std::max(0, (it.box.y - clip_.y) / kTile),
                  r1 = std::min(tileRows_ - 1, (it.box.y + it.box.h - clip_.y) / kTile);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                std::uint64_t& t = tiles_[static_cast<std::size_t>(r) * static_cast<std::size_t>(tileCols_) +
                                          static_cast<std::size_t>(c)];
                t = (t ^ it.hash) * 1099511628211ull;
            }
        }
    }
}

std::vector<SDL_Rect> SdlRenderer::dirtyRects() const {
    // With nothing comparable on screen, as on the first frame or after a change of the game's
    // area, the whole area is returned. An unchanged frame gives an empty list. Nothing is
    // recorded here; that is left to markShown().
    if (shownTiles_.size() != tiles_.size() || !SDL_RectEquals(&shownClip_, &clip_)) return {clip_};
    // Runs of changed tiles on each row, stacked where the rows below repeat them.
    std::vector<SDL_Rect> out;
    // Holds positions in out and not pointers, since out may reallocate while rectangles are
    // added.
    std::vector<std::size_t> open;  // rects that end on the previous row
    for (int r = 0; r < tileRows_; ++r) {
        std::vector<std::size_t> next;
        for (int c = 0; c < tileCols_;) {
            const auto i =
                static_cast<std::size_t>(r) * static_cast<std::size_t>(tileCols_) + static_cast<std::size_t>(c);
            if (tiles_[i] == shownTiles_[i]) {
                ++c;
                continue;
            }
            // Extends the run to the last changed tile in an unbroken row of them; the outer loop
            // continues after it.
            int e = c;
            while (e + 1 < tileCols_ &&
                   tiles_[static_cast<std::size_t>(r) * static_cast<std::size_t>(tileCols_) +
                          static_cast<std::size_t>(e + 1)] !=
                       shownTiles_[static_cast<std::size_t>(r) * static_cast<std::size_t>(tileCols_) +
                                   static_cast<std::size_t>(e + 1)])
                ++e;
            const SDL_Rect run{clip_.x + c * kTile, clip_.y + r * kTile, (e - c + 1) * kTile, kTile};
            bool merged = false;
            // A run is stacked only on a rectangle with the same left edge and width that ends
            // right above it. Changes in columns 2 to 4 of rows 5 and 6 thus give one rectangle
            // three tiles wide and two high; a run of another width starts a new one.
            for (std::size_t k : open) {
                SDL_Rect& o = out[k];
                if (o.x == run.x && o.w == run.w && o.y + o.h == run.y) {
                    o.h += kTile;
                    next.push_back(k);
                    merged = true;
                    break;
                }
            }
            if (!merged) {
                out.push_back(run);
                next.push_back(out.size() - 1);
            }
            c = e + 1;
        }
        open = std::move(next);
    }
    // Many small pieces cost more than one larger one.
    if (out.size() > 12) {
        // Replaces the list by the one rectangle around all pieces, so unchanged tiles between
        // them are repainted too.
        SDL_Rect all = out[0];
        for (const SDL_Rect& r : out) SDL_UnionRect(&all, &r, &all);
        out = {all};
    }
    // Tiles in the last column and row can stick out of the game's area, so the results are cut
    // back to it.
    for (SDL_Rect& r : out) SDL_IntersectRect(&r, &clip_, &r);
    return out;
}

void SdlRenderer::markShown() {
    // Call this only once the changed regions have really been drawn. Before that, dirtyRects()
    // would find no difference and the changes would never reach the screen.
    shownTiles_ = tiles_;
    shownClip_ = clip_;
}

// --- Trails ---------------------------------------------------------------------------------

void SdlRenderer::updateTrails(engine::Engine& engine) {
    // Points are stamped with game time, the same clock addTrail() uses to work out their age.
    const double now = engine.gameTime();
    engine.forEachObject([&](engine::SceneObject& o) {
        if (!o.hasTrail()) return;
        // Points are only appended, so the oldest is at the front and removal can stop at the
        // first one still young enough. This happens before the activity test below, so the trail
        // of an inactive object still runs out.
        engine::Trail& t = o.trail();
        while (!t.points.empty() && now - t.points.front().born > t.time) t.points.pop_front();
        if (!o.activeInHierarchy()) return;
        const engine::Vec3 p = o.position();
        // A new point once the object has moved a little; the head follows it when drawn.
        const float minStep = std::max(0.02f, t.width * 0.25f);
        if (!t.points.empty()) {
            const engine::Vec3 d = p - t.points.back().position;
            if (d.x * d.x + d.y * d.y < minStep * minStep) return;
        }
        t.points.push_back({p, now});
    });
}

// --- Building the frame -----------------------------------------------------------------------

std::uint64_t SdlRenderer::prepare(engine::Engine& engine, int outputWidth, int outputHeight) {
    // Rebuilds the lists for one frame and returns a hash of the whole picture, so a caller can
    // tell whether anything changed. The lists stay valid until the next call, and draw() and
    // dirtyRects() read them. The frame counter serves as the clock of the text cache.
    ++frame_;
    vertices_.clear();
    indices_.clear();
    textDraws_.clear();
    box_ = letterboxFor(outputWidth, outputHeight);
    // Whole pixels, because tiles, clip rectangles and gradient bands are all measured from this
    // rectangle. The exact, unrounded position stays in box_ for placing shapes.
    clip_ = {static_cast<int>(std::lround(box_.x)), static_cast<int>(std::lround(box_.y)),
             static_cast<int>(std::lround(kGameWidth * box_.scale)),
             static_cast<int>(std::lround(kGameHeight * box_.scale))};

    engine::SceneObject* cam = engine.mainCamera();
    const engine::Color bg = cam ? cam->camera().background.clamped() : engine::Color{0, 0, 0, 1};
    // A soft light from above: the background brightens a little toward the top.
    top_ = toSdl(mixColor(bg, {1, 1, 1, 1}, 0.07f));
    bottom_ = toSdl(mixColor(bg, {0, 0, 0, 1}, 0.12f));
    bars_ = toSdl(mixColor(bg, {0, 0, 0, 1}, 0.55f));
    batches_.clear();
    items_.clear();
    covered_ = false;

    std::uint64_t hash = 1469598103934665603ull;
    // Without a camera no objects are collected: the frame is a near-black background with the ads
    // over it.
    if (cam) {
        const float ortho = std::max(1e-4f, cam->camera().orthographicSize);
        const engine::Vec3 c = cam->position();
        // The game's height shows 2 * ortho world units: 800 pixels at an orthographic size of 5
        // make 80 pixels per unit. The lower bound on ortho above prevents a division by zero.
        Mapping m{kGameHeight * box_.scale / (2.0f * ortho), box_.x + kGameWidth * box_.scale * 0.5f,
                  box_.y + kGameHeight * box_.scale * 0.5f, c.x, c.y};

        // Active objects in hierarchy order; inactive subtrees are skipped whole.
        // World transforms are built on the way down, one step per object, by the engine's
        // own rules (its accessors walk the whole parent chain on every call).
        struct Item {
            int order;
            // Position in the walk, used to order items whose order value is equal.
            int seq;
            bool trail;
            const engine::SceneObject* o;
            Transform xf;
        };
        std::vector<Item> shapes;
        std::vector<Item> labels;
        int seq = 0;
        struct Visit {
            const engine::SceneObject* o;
            const Transform* parent;
        };
        std::vector<Visit> stack;
        std::deque<Transform> transforms;  // stable addresses for the children's parent pointers
        for (const engine::Scene* scene : engine.loadedScenes()) {
            // Pushed last to first, because the stack returns them the other way round: within a
            // scene the first root is visited first. Children are pushed in the same manner
            // further down.
            for (auto it = scene->roots.rbegin(); it != scene->roots.rend(); ++it)
                stack.push_back({it->get(), nullptr});
        }
        while (!stack.empty()) {
            const Visit v = stack.back();
            stack.pop_back();
            const engine::SceneObject* o = v.o;
            // Skipping happens before the children are pushed, so the whole subtree goes with the
            // object.
            if (!o->activeSelf() || o->isTemplate()) continue;
            const engine::Quat local = engine::Quat::fromEuler(o->localEulerAngles());
            Transform xf;
            if (v.parent) {
                // The parent's scale is applied first, then its rotation, then its position. With
                // an unturned parent at x = 10 and scale 2, a child at local x = 3 ends up at x =
                // 16.
                xf.position =
                    v.parent->position + v.parent->rotation.rotate(v.parent->scale.scaled(o->localPosition()));
                xf.rotation = v.parent->rotation * local;
                xf.scale = v.parent->scale.scaled(o->localScale());
            } else {
                xf = {o->localPosition(), local, o->localScale()};
            }
            // The component accessors used here are not const, hence the cast; the walk only reads
            // through it.
            auto& obj = const_cast<engine::SceneObject&>(*o);
            // The sprite is numbered before the trail, so at equal order an object's trail is
            // drawn over its own sprite.
            if (o->hasSprite() && obj.sprite().picture) shapes.push_back({obj.sprite().order, seq++, false, o, xf});
            if (o->hasTrail()) shapes.push_back({obj.trail().order, seq++, true, o, xf});
            if (o->hasText() && !obj.text().text.empty()) labels.push_back({obj.text().order, seq++, false, o, xf});
            const auto& kids = o->children();
            if (kids.empty()) continue;
            transforms.push_back(xf);
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({it->get(), &transforms.back()});
        }
        auto byOrder = [](const Item& a, const Item& b) {
            // std::sort does not keep equal elements in place, so seq settles ties. Without it,
            // shapes of the same order could swap from one frame to the next and flicker.
            return a.order != b.order ? a.order < b.order : a.seq < b.seq;
        };
        std::sort(shapes.begin(), shapes.end(), byOrder);
        std::sort(labels.begin(), labels.end(), byOrder);
        const double now = engine.gameTime();
        for (const Item& it : shapes) {
            beginItem();
            if (it.trail)
                addTrail(*it.o, it.xf, m, now);
            else
                addSprite(*it.o, it.xf, m);
            endItem();
        }
        // Labels are sorted and built apart from the shapes, so they lie above all shapes of the
        // scene whatever their order; order only ranks labels among themselves.
        for (const Item& it : labels) {
            beginItem();
            addText(*it.o, it.xf, m);
            endItem();
        }
    }
    // These two counts separate the scene from the ads in the shared lists, and draw() uses them
    // to paint the layers in turn. They must be taken after the last label and before addAds().
    sceneBatches_ = batches_.size();
    sceneTexts_ = textDraws_.size();
    // While this is set, fillRect() does not throw away earlier batches, which would make the
    // counts just taken wrong.
    adLayer_ = true;
    beginItem();
    addAds();
    endItem();
    adLayer_ = false;
    // Needs the finished item list, ads included, as well as the final value of covered_.
    computeTiles();

    hash = fnv(hash, &clip_, sizeof clip_);
    // The bars lie outside the tiles, so a change in their colour shows up only in this hash and
    // not in dirtyRects().
    hash = fnv(hash, &bars_, sizeof bars_);
    hash = fnv(hash, &top_, sizeof top_);
    hash = fnv(hash, &bottom_, sizeof bottom_);
    hash = fnv(hash, &covered_, sizeof covered_);
    hash = fnv(hash, vertices_.data(), vertices_.size() * sizeof(SDL_Vertex));
    hash = fnv(hash, indices_.data(), indices_.size() * sizeof(int));
    for (const Batch& b : batches_) {
        // Triangle batches are already covered by the vertices and indices above; only rectangles
        // hold their content in the batch itself.
        if (!b.rect) continue;
        hash = fnv(hash, &b.area, sizeof b.area);
        hash = fnv(hash, &b.color, sizeof b.color);
    }
    for (const TextDraw& t : textDraws_) {
        hash = fnv(hash, &t.image, sizeof t.image);  // NOLINT(bugprone-sizeof-expression): the pointer is the key
        hash = fnv(hash, &t.dst, sizeof t.dst);
        hash = fnv(hash, &t.angle, sizeof t.angle);
        hash = fnv(hash, &t.color, sizeof t.color);
    }
    // Done after the lists are built: images used by this frame carry the current frame number and
    // are kept, so the pointers in textDraws_ stay valid for draw().
    if (frame_ % 30 == 0) evictOldTexts();
    return hash;
}

void SdlRenderer::addSprite(const engine::SceneObject& o, const Transform& xf, const Mapping& m) {
    auto& obj = const_cast<engine::SceneObject&>(o);
    const engine::Sprite& s = obj.sprite();
    if (s.color.a <= 0) return;
    // The picture's unit square through the sprite size, the object's world scale and its
    // full rotation (a turn about x or y mirrors, as it does in the editor), seen from the front.
    const engine::Vec3 scale = xf.scale;
    const engine::Quat q = xf.rotation;
    // The world vectors along the picture's full width and height after scaling and turning.
    // Dropping their z below gives the view from the front, so a sprite turned about y looks
    // narrower.
    const engine::Vec3 ax = q.rotate({scale.x * s.width, 0, 0});
    const engine::Vec3 ay = q.rotate({0, scale.y * s.height, 0});
    const engine::Vec3 p = xf.position;
    const SDL_FPoint origin = m.toOutput(p.x, p.y);
    // The two vectors as columns of a matrix in output pixels, y negated because it points down
    // there. For an unturned sprite 2 by 1 units at 50 pixels per unit, a00 is 100 and a11 is -50,
    // so the corner (0.5, 0.5) lies 50 pixels right of and 25 above the origin.
    const float a00 = ax.x * m.ppu, a10 = -ax.y * m.ppu, a01 = ay.x * m.ppu, a11 = -ay.y * m.ppu;
    // The area in pixels that the picture's unit square covers. It is zero for a sprite seen
    // edge-on or scaled to nothing, which has no pixels to fill.
    const float det = std::fabs(a00 * a11 - a01 * a10);
    if (det < 1e-6f) return;
    auto map = [&](float u, float v) { return SDL_FPoint{origin.x + a00 * u + a01 * v, origin.y + a10 * u + a11 * v}; };

    for (const engine::PictureShape& sh : s.picture.picture->shapes) {
        const engine::Color c = times(sh.color, s.color);
        if (c.a <= 0.002f) continue;
        shape_.clear();
        switch (sh.kind) {
            case engine::PictureShape::Kind::Rect: {
                const float r = sh.angle * static_cast<float>(kPi / 180.0);
                const float cs = std::cos(r), sn = std::sin(r);
                const float hw = sh.w * 0.5f, hh = sh.h * 0.5f;
                const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
                for (const auto& k : corners)
                    shape_.push_back(map(sh.x + k[0] * cs - k[1] * sn, sh.y + k[0] * sn + k[1] * cs));
                break;
            }
            case engine::PictureShape::Kind::Circle: {
                // Enough segments that the outline stays within a third of a pixel of round.
                const float radiusPx = sh.radius * std::sqrt(det);
                // About one segment per pixel of radius, made even and kept within limits: a
                // radius of 3 gives 8, 20 gives 20 and 100 gives 56. Even counts also keep the
                // number of cached rings small.
                const int n = std::clamp(static_cast<int>(std::ceil(radiusPx * 0.5f)) * 2, 8, 56);
                const auto& ring = unitCircle(n);
                for (const SDL_FPoint& u : ring) shape_.push_back(map(sh.x + sh.radius * u.x, sh.y + sh.radius * u.y));
                break;
            }
            case engine::PictureShape::Kind::Polygon:
                // The points are stored as x, y pairs; a leftover single number at the end is
                // ignored.
                for (std::size_t i = 0; i + 1 < sh.points.size(); i += 2)
                    shape_.push_back(map(sh.points[i], sh.points[i + 1]));
                break;
        }
        // Edges along the pixel grid need no soft rim (and the software renderer fills such
        // rectangles fastest).
        newItem_ = true;  // each shape its own batch, with its own box
        // Only rectangles whose mapped sides follow the screen axes take the fast way. Turned ones
        // go through fillPolygon() like the other shapes, since their slanted edges need
        // smoothing.
        if (sh.kind == engine::PictureShape::Kind::Rect && alongGrid(shape_)) {
            fillRect(shape_, toSdl(c));
            continue;
        }
        fillPolygon(shape_, toSdl(c), smoothEdges_);
    }
}

void SdlRenderer::triangle(int a, int b, int c, bool blend) {
    // The software renderer blends a plain triangle through a temporary image of its bounding
    // box (a fixed cost, then a fast blit) and a textured one pixel by pixel in place (slow
    // per pixel): slivers such as the soft rims go textured, everything larger plain.
    bool textured = false;
    // Only blended triangles are weighed: a rim piece of 30 by 3 pixels has a box of 90 and goes
    // textured, one of 20 by 20 has 400 and stays plain.
    if (blend) {
        const SDL_FPoint p = vertices_[static_cast<std::size_t>(a)].position,
                         q = vertices_[static_cast<std::size_t>(b)].position,
                         r = vertices_[static_cast<std::size_t>(c)].position;
        const float w = std::max({p.x, q.x, r.x}) - std::min({p.x, q.x, r.x});
        const float h = std::max({p.y, q.y, r.y}) - std::min({p.y, q.y, r.y});
        textured = w * h < 120;
    }
    // One SDL call takes one blend mode and one texture, so a change in either starts a new batch,
    // as does a rectangle in between or a new item. Drawing order is kept, because a triangle may
    // join only the latest batch.
    if (newItem_ || batches_.empty() || batches_.back().blend != blend || batches_.back().rect ||
        batches_.back().textured != textured)
        batches_.push_back({blend, false, static_cast<int>(indices_.size()), 0, {}, {}, {}, textured, 0, 0});
    newItem_ = false;
    // The three numbers refer to the whole vertex list for now; endItem() makes them relative to
    // the batch.
    indices_.insert(indices_.end(), {a, b, c});
    batches_.back().count += 3;
}

void SdlRenderer::fillRect(const std::vector<SDL_FPoint>& corners, SDL_Color color) {
    if (!visible(corners, 0)) return;
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const SDL_FPoint& p : corners) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // Snapped to whole pixels so that rectangles side by side neither gap nor overlap, and
    // cut to the game's area.
    const float l = std::max(std::round(x0), static_cast<float>(clip_.x));
    const float t = std::max(std::round(y0), static_cast<float>(clip_.y));
    const float r = std::min(std::round(x1), static_cast<float>(clip_.x + clip_.w));
    const float b = std::min(std::round(y1), static_cast<float>(clip_.y + clip_.h));
    // Nothing is left if the rectangle lies outside the area or is so thin that both edges round
    // to the same pixel.
    if (r <= l || b <= t) return;
    // An opaque rectangle over the whole area hides everything drawn before it.
    if (!adLayer_ && color.a == 255 && l <= clip_.x && t <= clip_.y && r >= clip_.x + clip_.w &&
        b >= clip_.y + clip_.h) {
        batches_.clear();
        items_.clear();
        item_.batches = 0;
        covered_ = true;
    }
    const SDL_Rect box{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t)};
    batches_.push_back({color.a != 255, true, 0, 0, {l, t, r - l, b - t}, color, box, false, 0, 0});
}

// Compares bounding boxes only, so it may say yes for a shape that just misses the area, but it
// does not reject one that reaches into it. It reads the first point, so the list must not be
// empty.
bool SdlRenderer::visible(const std::vector<SDL_FPoint>& pts, float margin) const {
    float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const SDL_FPoint& p : pts) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return x1 >= static_cast<float>(clip_.x) - margin && y1 >= static_cast<float>(clip_.y) - margin &&
           x0 <= static_cast<float>(clip_.x + clip_.w) + margin && y0 <= static_cast<float>(clip_.y + clip_.h) + margin;
}

void SdlRenderer::fillPolygon(const std::vector<SDL_FPoint>& input, SDL_Color color, bool feather) {
    // The margin of 2 pixels allows for the soft rim, which reaches beyond the outline itself.
    if (input.size() < 3 || !visible(input, 2)) return;
    // Long slanted edges are cut into short pieces: the software renderer blends each
    // triangle through a temporary image the size of its bounding box.
    const std::vector<SDL_FPoint>* source = &input;
    if (feather) {
        shape2_.clear();
        for (std::size_t i = 0, n = input.size(); i < n; ++i) {
            const SDL_FPoint a = input[i], b = input[(i + 1) % n];
            const float dx = b.x - a.x, dy = b.y - a.y;
            // The smaller extent decides, because a flat or upright edge has a thin bounding box
            // however long it is. An edge of 100 by 60 pixels has a slant of 60 and is cut into 3
            // pieces; a horizontal one stays whole.
            const float slant = std::min(std::fabs(dx), std::fabs(dy));
            const int pieces = slant > 24 ? static_cast<int>(std::ceil(slant / 24)) : 1;
            for (int k = 0; k < pieces; ++k) {
                const float t = static_cast<float>(k) / static_cast<float>(pieces);
                // Each edge adds its start and inner points but not its end, which the next edge
                // adds, so no corner appears twice.
                shape2_.push_back({a.x + dx * t, a.y + dy * t});
            }
        }
        source = &shape2_;
    }
    const std::vector<SDL_FPoint>& pts = *source;
    const std::size_t n = pts.size();
    const float area2 = signedArea2(pts);
    // Outlines with almost no area have no reliable winding, and the sign taken next would be
    // arbitrary.
    if (std::fabs(area2) < 0.05f) return;
    const float orient = area2 > 0 ? 1.0f : -1.0f;
    const int base = static_cast<int>(vertices_.size());
    const bool opaque = color.a == 255;

    if (feather) {
        // Outward normals of the edges, then a mitred normal at each corner: the solid part
        // is inset by half a pixel and a transparent ring set half a pixel out (the way
        // ImGui feathers a filled outline).
        normals_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const SDL_FPoint a = pts[i], b = pts[(i + 1) % n];
            float dx = b.x - a.x, dy = b.y - a.y;
            const float len = std::sqrt(dx * dx + dy * dy);
            if (len > 1e-6f) dx /= len, dy /= len;
            // The orientation makes the normal point outward for either winding: on a clockwise
            // square the top edge runs to the right, (1, 0), and gets (0, -1), which is up on
            // screen.
            normals_[i] = {dy * orient, -dx * orient};
        }
        SDL_Color clear = color;
        clear.a = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const SDL_FPoint n0 = normals_[(i + n - 1) % n], n1 = normals_[i];
            float mx = (n0.x + n1.x) * 0.5f, my = (n0.y + n1.y) * 0.5f;
            const float d2 = mx * mx + my * my;
            if (d2 > 1e-6f) {
                // Dividing the mean of two unit normals by its squared length moves both edges by
                // the full distance. At a right angle the mean (0.5, 0.5) has a squared length of
                // 0.5 and becomes (1, 1). The cap of 4 stops sharp tips from shooting far out.
                const float inv = std::min(1.0f / d2, 4.0f);
                mx *= inv, my *= inv;
            }
            // Stored in pairs, the solid corner at an even offset from base and its clear partner
            // right after it. The stride in inner() and the rim loop at the end rely on this
            // layout.
            vertices_.push_back({{pts[i].x - mx * 0.5f, pts[i].y - my * 0.5f}, color, {0, 0}});
            vertices_.push_back({{pts[i].x + mx * 0.5f, pts[i].y + my * 0.5f}, clear, {0, 0}});
        }
    } else {
        for (const SDL_FPoint& p : pts) vertices_.push_back({p, color, {0, 0}});
    }
    const int stride = feather ? 2 : 1;
    // Wraps around the outline, so the code below may count on from the topmost corner past the
    // end of the list.
    auto inner = [&](std::size_t i) { return base + stride * static_cast<int>(i % n); };

    bool convex = true;
    // Convex means that all corners turn the same way. The small tolerance admits corners that lie
    // on a straight line, which cutting the long edges creates.
    for (std::size_t i = 0; i < n && convex; ++i)
        convex = cross(pts[i], pts[(i + 1) % n], pts[(i + 2) % n]) * orient >= -1e-3f;
    if (convex) {
        // A zig-zag from the topmost corner: wide, flat triangles, each with a small
        // bounding box (a fan from one corner would give long slivers).
        std::size_t top = 0;
        for (std::size_t i = 1; i < n; ++i) {
            if (pts[i].y < pts[top].y) top = i;
        }
        std::size_t l = 0, r = n - 1;
        bool fromLeft = true;
        triangle(inner(top), inner(top + 1), inner(top + r), !opaque);
        l = 1;
        // l and r walk down the two sides of the outline and advance in turn. For six corners
        // counted from the top, the first triangle is 0-1-5 and the loop adds 1-2-5, 2-4-5 and
        // 2-3-4.
        while (r - l >= 2) {
            if (fromLeft) {
                triangle(inner(top + l), inner(top + l + 1), inner(top + r), !opaque);
                ++l;
            } else {
                triangle(inner(top + l), inner(top + r - 1), inner(top + r), !opaque);
                --r;
            }
            fromLeft = !fromLeft;
        }
        if (r - l == 1 && n > 3) triangle(inner(top + l), inner(top + r), inner(top), !opaque);
    } else {
        // Ear clipping for outlines with dents: ears_ lists the corners still left, in outline
        // order. A corner whose triangle with its two neighbours contains no other remaining
        // corner is drawn as a triangle and removed, until three are left.
        ears_.resize(n);
        for (std::size_t i = 0; i < n; ++i) ears_[i] = static_cast<int>(i);
        std::size_t guard = 0;
        // Each round removes one corner or leaves the loop, so it ends by itself; the guard is a
        // further bound.
        while (ears_.size() > 3 && guard++ < n * n) {
            bool cut = false;
            for (std::size_t k = 0; k < ears_.size(); ++k) {
                const int ia = ears_[(k + ears_.size() - 1) % ears_.size()], ib = ears_[k],
                          ic = ears_[(k + 1) % ears_.size()];
                const SDL_FPoint a = pts[static_cast<std::size_t>(ia)], b = pts[static_cast<std::size_t>(ib)],
                                 c = pts[static_cast<std::size_t>(ic)];
                if (cross(a, b, c) * orient <= 0) continue;  // a reflex corner is no ear
                bool empty = true;
                // Only the remaining corners are tested, since those already removed no longer
                // belong to the outline being cut.
                for (int other : ears_) {
                    if (other == ia || other == ib || other == ic) continue;
                    if (insideTriangle(pts[static_cast<std::size_t>(other)], a, b, c, orient)) {
                        empty = false;
                        break;
                    }
                }
                if (!empty) continue;
                triangle(inner(static_cast<std::size_t>(ia)), inner(static_cast<std::size_t>(ib)),
                         inner(static_cast<std::size_t>(ic)), !opaque);
                ears_.erase(ears_.begin() + static_cast<std::ptrdiff_t>(k));
                cut = true;
                break;
            }
            if (!cut) break;  // not a simple polygon: draw what was cut
        }
        if (ears_.size() == 3)
            triangle(inner(static_cast<std::size_t>(ears_[0])), inner(static_cast<std::size_t>(ears_[1])),
                     inner(static_cast<std::size_t>(ears_[2])), !opaque);
    }
    if (!feather) return;
    // Two triangles per edge join the solid outline to the clear one, and the fading alpha between
    // them smooths the edge. They are blended even for an opaque colour, so such a shape uses
    // separate batches for fill and rim.
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const int ii = base + 2 * static_cast<int>(i), jj = base + 2 * static_cast<int>(j);
        triangle(ii, jj, jj + 1, true);
        triangle(ii, jj + 1, ii + 1, true);
    }
}

void SdlRenderer::addTrail(const engine::SceneObject& o, const Transform& xf, const Mapping& m, double now) {
    auto& obj = const_cast<engine::SceneObject&>(o);
    const engine::Trail& t = obj.trail();
    // Ruling out a lifetime of zero here also protects the division by t.time below.
    if (t.points.empty() || t.time <= 0 || t.width <= 0) return;
    engine::Color c = t.color;
    // A textured trail is drawn in a single colour, its own tinted with the colour its picture
    // shows most; the picture's shapes are not drawn along it.
    c = t.texture ? times(c, mainColour(*t.texture.picture)) : c.clamped();
    if (c.a <= 0) return;

    // Oldest first, the object's own position last; each point narrows and fades with age.
    struct P {
        SDL_FPoint at;
        float life;
    };
    std::vector<P> pts;
    // Points closer than a few pixels to the last one kept add triangles, not shape.
    constexpr float kMinStep = 6.0f;
    // With points at 0, 4 and 9 pixels along a line, the one at 4 is dropped and the one at 9
    // kept, as distance is measured from the last point kept. The head bypasses the test, so the
    // trail reaches the object.
    auto keep = [&](SDL_FPoint at, float life, bool always) {
        if (!always && !pts.empty()) {
            const float dx = at.x - pts.back().at.x, dy = at.y - pts.back().at.y;
            if (dx * dx + dy * dy < kMinStep * kMinStep) return;
        }
        pts.push_back({at, life});
    };
    for (const auto& p : t.points)
        keep(m.toOutput(p.position.x, p.position.y), static_cast<float>(1.0 - (now - p.born) / t.time), false);
    const engine::Vec3 head = xf.position;
    keep(m.toOutput(head.x, head.y), 1.0f, true);
    if (pts.size() < 2) return;
    const float halfWidth = t.width * m.ppu * 0.5f;
    const int base = static_cast<int>(vertices_.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // The direction at a point runs from its predecessor to its successor, which evens out
        // bends; the first and last points use their only neighbour.
        const SDL_FPoint a = pts[i == 0 ? 0 : i - 1].at, b = pts[i + 1 < pts.size() ? i + 1 : i].at;
        float dx = b.x - a.x, dy = b.y - a.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        if (len > 1e-5f) dx /= len, dy /= len;
        const float life = std::clamp(pts[i].life, 0.0f, 1.0f);
        const float w = halfWidth * life;
        SDL_Color col = toSdl(c);
        // Alpha and width shrink together: at half its life a point is half as wide and half as
        // opaque.
        col.a = toByte(c.a * life);
        // One vertex on each side of the path, at right angles to the direction. The pairs follow
        // one another, so point i owns base + 2i and base + 2i + 1, as the loop below expects.
        vertices_.push_back({{pts[i].at.x - dy * w, pts[i].at.y + dx * w}, col, {0, 0}});
        vertices_.push_back({{pts[i].at.x + dy * w, pts[i].at.y - dx * w}, col, {0, 0}});
    }
    for (int i = 0; i + 1 < static_cast<int>(pts.size()); ++i) {
        const int a = base + 2 * i;
        triangle(a, a + 1, a + 3, true);
        triangle(a, a + 3, a + 2, true);
    }
}

// --- Text ---------------------------------------------------------------------------------------

SdlRenderer::TextImage* SdlRenderer::textImage(const std::string& text, int px, int anchor, SDL_Color color) {
    // The key holds all that shapes the image. The separator keeps text and size apart, so "a" at
    // 12 and "a1" at 2 do not collide. Alpha is left out because it is applied when drawing, so a
    // fading label goes on using one image.
    std::string key = text;
    key += '\x1f';
    key += std::to_string(px);
    key += '\x1f';
    key += static_cast<char>('0' + anchor);
    key.append({static_cast<char>(color.r), static_cast<char>(color.g), static_cast<char>(color.b)});
    auto it = texts_.find(key);
    if (it != texts_.end()) {
        // Marks the image as in use, which keeps evictOldTexts() from destroying it.
        it->second.lastUsed = frame_;
        return &it->second;
    }
    if (fontPx_ != px) {
        // On failure the recorded size stays as it was and the text is skipped for this frame.
        // Failures are not cached, so the next frame tries again.
        if (TTF_SetFontSize(font_, px) != 0) return nullptr;
        fontPx_ = px;
    }
    TTF_SetFontWrappedAlign(font_, anchor == 0   ? TTF_WRAPPED_ALIGN_LEFT
                                   : anchor == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                                 : TTF_WRAPPED_ALIGN_CENTER);
    // The colour is baked in, so drawing is a plain blended copy (the software renderer's
    // fast path); wrapped only where the text has line breaks.
    color.a = 255;
    SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font_, text.c_str(), color, 0);
    if (!surface) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    // The size is read before the surface is freed, and the surface is freed before the texture is
    // checked, so a failed texture leaks nothing.
    TextImage image{texture, surface->w, surface->h, px, frame_};
    SDL_FreeSurface(surface);
    if (!texture) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    // The pointer leads into the map and is kept in textDraws_ for the whole frame, so the map has
    // to be of a kind that does not move its entries when others are added.
    return &texts_.emplace(std::move(key), image).first->second;
}

void SdlRenderer::evictOldTexts() {
    for (auto it = texts_.begin(); it != texts_.end();) {
        // Checked only on each thirtieth frame, so an image goes between 31 and 60 frames after
        // its last use. erase() returns the following entry, hence no increment in that branch.
        if (frame_ - it->second.lastUsed > 30) {
            SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

void SdlRenderer::addText(const engine::SceneObject& o, const Transform& xf, const Mapping& m) {
    auto& obj = const_cast<engine::SceneObject&>(o);
    const engine::TextLabel& label = obj.text();
    const engine::Color c = label.color.clamped();
    if (c.a <= 0) return;
    const engine::Vec3 scale = xf.scale;
    const engine::Quat q = xf.rotation;
    // The reading direction keeps unit length, because the horizontal scale comes in later as a
    // stretch; ay holds the height and so carries the vertical scale.
    engine::Vec3 ax = q.rotate({1, 0, 0});
    const engine::Vec3 ay = q.rotate({0, std::fabs(scale.y), 0});
    // A mirrored label is drawn readable, not upside down.
    if (ax.x * ay.y - ax.y * ay.x < 0) ax = -ax;
    const float px = label.size * std::hypot(ay.x, ay.y) * m.ppu;
    // Text under 3 pixels is unreadable and skipped. A height of at least 3 also means that
    // scale.y is not zero, which the division for the stretch below depends on.
    if (px < 3 || std::fabs(scale.x) < 1e-4f) return;
    // Images are made at whole sizes up to 400, and the factor k below makes up the difference: a
    // wanted 500 is rendered at 400 and enlarged by 1.25.
    const int rendered = std::clamp(static_cast<int>(std::lround(px)), 3, 400);
    const int anchor = label.anchor == engine::TextLabel::Anchor::Left    ? 0
                       : label.anchor == engine::TextLabel::Anchor::Right ? 2
                                                                          : 1;
    const engine::Vec3 p = xf.position;
    const SDL_FPoint at = m.toOutput(p.x, p.y);
    // Off-screen labels (the menu's other panels) cost nothing; a turned label stays within
    // its size of its anchor.
    const float guess = px * (0.7f * static_cast<float>(label.text.size()) + 1.0f);
    if (at.x + guess < static_cast<float>(clip_.x) || at.x - guess > static_cast<float>(clip_.x + clip_.w) ||
        at.y + guess < static_cast<float>(clip_.y) || at.y - guess > static_cast<float>(clip_.y + clip_.h))
        return;
    TextDraw d;
    d.color = toSdl(c);
    d.image = textImage(label.text, rendered, anchor, d.color);
    if (!d.image) return;
    const float k = px / static_cast<float>(rendered);
    const float stretch = std::fabs(scale.x) / std::fabs(scale.y);
    float w = static_cast<float>(d.image->w) * k * stretch;
    float h = static_cast<float>(d.image->h) * k;
    // SDL turns clockwise in degrees with y pointing down, hence the minus: a label reading upward
    // has ax (0, 1) and gets -90.
    d.angle = std::atan2(-ax.y, ax.x) * 180.0 / kPi;
    if (std::fabs(d.angle) < 0.01) d.angle = 0;
    float left = anchor == 0 ? at.x : anchor == 2 ? at.x - w : at.x - w * 0.5f;
    float topY = at.y - h * 0.5f;
    if (d.angle == 0 && std::fabs(stretch - 1.0f) < 0.01f) {
        // Upright and unstretched: whole pixels at the image's own size, copied unscaled.
        w = static_cast<float>(d.image->w);
        h = static_cast<float>(d.image->h);
        left = std::round(anchor == 0 ? at.x : anchor == 2 ? at.x - w : at.x - w * 0.5f);
        topY = std::round(at.y - h * 0.5f);
    }
    d.dst = {left, topY, w, h};
    // The pivot is relative to the image's corner and lies on the label's anchor point, so a
    // turned label swings around its anchor and not its middle.
    d.centre = {at.x - left, at.y - topY};
    // The black copy comes from the same cache, so this call may add an entry while d.image is
    // already held. If it fails, the label is drawn without a shadow.
    d.shadow = px >= 10 ? textImage(label.text, rendered, anchor, SDL_Color{0, 0, 0, 255}) : nullptr;
    textDraws_.push_back(d);
}

// --- The simulated ads --------------------------------------------------------------------------
// Drawn plainly as what they are: grey test cards over the game, in the game's screen pixels.

void SdlRenderer::screenRect(float x, float y, float w, float h, SDL_Color c) {
    // Converts from the game's screen pixels to output pixels. Going through fillRect() also gives
    // the cards snapped edges, cutting to the game's area and an entry in the item's box.
    const float s = box_.scale;
    std::vector<SDL_FPoint> corners{{box_.x + x * s, box_.y + y * s},
                                    {box_.x + (x + w) * s, box_.y + y * s},
                                    {box_.x + (x + w) * s, box_.y + (y + h) * s},
                                    {box_.x + x * s, box_.y + (y + h) * s}};
    fillRect(corners, c);
}

void SdlRenderer::screenText(const std::string& text, float px, float x, float y, SDL_Color c) {
    // x and y give the middle of the text. The size is scaled first and the image is then copied
    // at its own size, so the letters stay sharp at different window sizes.
    const int rendered = std::clamp(static_cast<int>(std::lround(px * box_.scale)), 3, 400);
    TextDraw d{};
    d.color = c;
    d.image = textImage(text, rendered, 1, c);
    if (!d.image) return;
    const float w = static_cast<float>(d.image->w), h = static_cast<float>(d.image->h);
    d.dst = {std::round(box_.x + x * box_.scale - w * 0.5f), std::round(box_.y + y * box_.scale - h * 0.5f), w, h};
    d.centre = {w * 0.5f, h * 0.5f};
    textDraws_.push_back(d);
}

// Centre and half size in the game's screen pixels: the square runs from 342 to 398 across and 234
// to 290 down. addAds() draws from these numbers, so they are the single place to move it.
AdCloseControl closeControl() { return {370, 262, 28}; }

void SdlRenderer::addAds() {
    if (!ads_) return;
    const ads::BannerViewState banner = ads_->banner();
    if (banner.exists && banner.visible) {
        const float w = static_cast<float>(banner.size.width), h = static_cast<float>(banner.size.height);
        // Centred horizontally, with its lower edge on the bottom of the game's area.
        const float x = (kGameWidth - w) * 0.5f, y = kGameHeight - h;
        screenRect(x, y, w, h, {96, 96, 104, 255});
        // Laid over the darker rectangle and 2 pixels smaller on each side, which leaves a border;
        // the overlay card does the same with 3 pixels.
        screenRect(x + 2, y + 2, w - 4, h - 4, {214, 214, 220, 255});
        screenText("Test ad \u00b7 banner", std::min(18.0f, h * 0.4f), kGameWidth * 0.5f, y + h * 0.5f,
                   {60, 60, 70, 255});
    }
    const ads::OverlayView ad = ads_->overlay();
    if (ad.kind == ads::OverlayKind::None) return;
    // A dark veil over the game, the card, its close control.
    screenRect(0, 0, kGameWidth, kGameHeight, {8, 8, 12, 225});
    screenRect(45, 240, 360, 320, {96, 96, 104, 255});
    screenRect(48, 243, 354, 314, {232, 232, 236, 255});
    const AdCloseControl close = closeControl();
    screenRect(close.x - close.half, close.y - close.half, close.half * 2, close.half * 2, {70, 70, 80, 255});
    screenText("\u00d7", 30, close.x, close.y - 2, {255, 255, 255, 255});
    screenText(ad.kind == ads::OverlayKind::RewardedVideo ? "Test ad \u00b7 video" : "Test ad", 30, kGameWidth * 0.5f,
               330, {40, 40, 50, 255});
    // The title is left out when it would only repeat the heading above it.
    if (!ad.title.empty() && ad.title != "Test ad") screenText(ad.title, 20, kGameWidth * 0.5f, 385, {70, 70, 85, 255});
    // Rounded up, so 2.3 seconds left reads as 3 and 0 appears only when the time is over; a
    // negative rest counts as 0.
    const int secs = static_cast<int>(std::ceil(std::max(0.0, ad.remaining)));
    std::string line;
    if (ad.kind == ads::OverlayKind::RewardedVideo)
        line = ad.rewardEarned ? "Reward earned" : "Reward in " + std::to_string(secs) + " s";
    else
        line = "Closes in " + std::to_string(secs) + " s";
    screenText(line, 18, kGameWidth * 0.5f, 450, {90, 90, 105, 255});
    if (ad.waiting > 0)
        screenText("+" + std::to_string(ad.waiting) + " more", 16, kGameWidth * 0.5f, 500, {110, 110, 125, 255});
}

// --- Drawing ------------------------------------------------------------------------------------

void SdlRenderer::drawLayer(std::size_t batchFrom, std::size_t batchTo, std::size_t textFrom, std::size_t textTo) {
    // Draws one range of batches and then one range of texts, so texts lie above all shapes of
    // their layer. It changes none of the lists, which lets draw() run once per dirty region.
    for (std::size_t i = batchFrom; i < batchTo; ++i) {
        const Batch& b = batches_[i];
        // The clip rectangle would cut these pieces anyway; leaving them out saves the work of
        // handing them to SDL.
        if (region_ && !SDL_HasIntersection(&b.box, region_)) continue;
        // Opaque fills are written straight; only what is see-through is blended.
        SDL_SetRenderDrawBlendMode(renderer_, b.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        if (b.rect) {
            SDL_SetRenderDrawColor(renderer_, b.color.r, b.color.g, b.color.b, b.color.a);
            SDL_RenderFillRectF(renderer_, &b.area);
            continue;
        }
        SDL_RenderGeometry(renderer_, b.textured ? white_ : nullptr, vertices_.data() + b.vfirst, b.vcount,
                           indices_.data() + b.first, b.count);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    for (std::size_t i = textFrom; i < textTo; ++i) {
        const TextDraw& t = textDraws_[i];
        if (region_) {
            // A turned label can reach its diagonal away from its box; an upright one gets 4
            // pixels of slack.
            const float reach = t.angle != 0 ? std::hypot(t.dst.w, t.dst.h) : 4.0f;
            const SDL_Rect box{static_cast<int>(t.dst.x - reach), static_cast<int>(t.dst.y - reach),
                               static_cast<int>(t.dst.w + 2 * reach) + 1, static_cast<int>(t.dst.h + 2 * reach) + 1};
            if (!SDL_HasIntersection(&box, region_)) continue;
        }
        if (t.shadow) {
            // A soft drop shadow keeps light text readable on light shapes.
            SDL_FRect s = t.dst;
            // About 4 percent of the text height downward, at least one pixel, and half of that to
            // the right: an image 50 pixels high has its shadow 2 down and 1 right.
            const float off = std::max(1.0f, std::round(t.dst.h * 0.04f));
            s.x += std::round(off * 0.5f);
            s.y += off;
            // The shadow takes 40 percent of the label's alpha, so both fade together.
            SDL_SetTextureAlphaMod(t.shadow->texture, static_cast<std::uint8_t>(t.color.a * 0.4f));
            SDL_RenderCopyExF(renderer_, t.shadow->texture, nullptr, &s, t.angle, &t.centre, SDL_FLIP_NONE);
        }
        // The alpha is a property of the texture, which several labels may share, and a black
        // label shares it with its own shadow. It therefore has to be set right before each copy.
        SDL_SetTextureAlphaMod(t.image->texture, t.color.a);
        SDL_RenderCopyExF(renderer_, t.image->texture, nullptr, &t.dst, t.angle, &t.centre, SDL_FLIP_NONE);
    }
}

// Paints what the last prepare() built. Without a region the whole output is redrawn, bars
// included; with one, only its overlap with the game's area, so the bars are left as they are.
void SdlRenderer::draw(const SDL_Rect* region) {
    SDL_Rect area = clip_;
    if (region) {
        SDL_IntersectRect(region, &clip_, &area);
        if (area.w <= 0 || area.h <= 0) return;
    } else {
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, bars_.r, bars_.g, bars_.b, 255);
        SDL_RenderClear(renderer_);
    }
    // drawLayer() reads this to skip pieces outside the region. It points to a local variable and
    // is therefore cleared before returning.
    region_ = region ? &area : nullptr;
    SDL_RenderSetClipRect(renderer_, &area);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    // The background's gradient in flat bands, too fine to see apart.
    constexpr int kBands = 24;
    // The bands are measured from the game's area and not from the region, so a partial repaint
    // gives the same colours as a full one. Nothing is painted if an opaque rectangle hides the
    // background.
    for (int b = 0; b < kBands && !covered_; ++b) {
        const float t = (static_cast<float>(b) + 0.5f) / kBands;
        auto lerp = [t](std::uint8_t a, std::uint8_t z) {
            return static_cast<std::uint8_t>(std::lround(a + (z - a) * t));
        };
        // One band's end is computed by the same formula as the next one's start, so there are no
        // gaps: with a height of 100 the bands begin at 0, 4, 8, 12, 16, 20 and 25 and so on up to
        // 100.
        const int y0 = clip_.y + clip_.h * b / kBands, y1 = clip_.y + clip_.h * (b + 1) / kBands;
        if (y1 <= area.y || y0 >= area.y + area.h) continue;
        SDL_SetRenderDrawColor(renderer_, lerp(top_.r, bottom_.r), lerp(top_.g, bottom_.g), lerp(top_.b, bottom_.b),
                               255);
        const SDL_Rect band{clip_.x, y0, clip_.w, y1 - y0};
        SDL_RenderFillRect(renderer_, &band);
    }
    // The scene, then the ads over it (each: shapes, then labels).
    drawLayer(0, sceneBatches_, 0, sceneTexts_);
    // The ads' batches and texts follow the scene's in the lists, so their ranges begin where the
    // scene's end.
    drawLayer(sceneBatches_, batches_.size(), sceneTexts_, textDraws_.size());
    SDL_RenderSetClipRect(renderer_, nullptr);
    region_ = nullptr;
}

// Writes the renderer's current picture to a PNG file. Call it before the frame is presented,
// since SDL does not promise the back buffer's content afterwards.
bool captureRenderer(SDL_Renderer* renderer, const std::string& path, std::string& error) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
        error = SDL_GetError();
        return false;
    }
    // The cast comes first, so the whole product is computed in size_t and cannot overflow an int
    // on large outputs.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    // RGBA32 means the bytes lie in memory as red, green, blue, alpha on any machine; the rows
    // follow one another without padding.
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) != 0) {
        error = SDL_GetError();
        return false;
    }
    return writePng(path, w, h, pixels, error);
}

}  // namespace app
