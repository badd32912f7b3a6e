#pragma once
// What one frame shows, as plain shapes in output pixels: the platform-independent half of
// drawing, which any backend turns into its own calls (the browser's canvas does; the desktop's
// software painter draws the same shapes). Front ends get it from the frame composition
// (engine/draw/Compose.h), which builds it and adds the game's overlays. The trails' points it
// draws are sampled by the engine's frame.
//
// The frame: the game's area is the engine's screen letterboxed into the output (centred,
// aspect kept: every screen sees the same stretch of the world). The bands a different aspect
// ratio leaves around it are bare bars of the `bars` colour (a desktop window), or, when the
// output asks for filled bands (a phone's screen), the area keeps inside the output's safe area
// and the bands carry the scene's own background and scenery:
//  - the main camera's background runs as a soft gradient from `top` to `bottom` over
//    gradient(): the area, or with filled bands the whole output (the same run, continued);
//  - the scenery in the bands (fills()[0, bandFills())): the sprites of at most the camera's
//    band order that cross an edge of the area repeat outward across that band at their own
//    height (above and below; a backdrop over the whole area is tiled over the whole output),
//    so walls and backdrops continue while nothing else of the world shows;
//  - over that, veils(): the colours of the rectangles above the scenery that cover the whole
//    area (a shade, a fade to black), laid over the bands too, in their order.
// Then every sprite, trail and text label of the active objects in one draw order (ties:
// hierarchy order): sprites and trails as filled simple polygons, labels between them where
// their order puts them, so a shade over a panel dims its labels as it dims its shapes; all of
// it cut to the game's area. Overlays (the game's screen overlays: plain rectangles and
// texts given in the engine's screen pixels) come last, in the order they are added, cut to the game's area, or
// with filled bands to the output. forEachInOrder() walks fills and labels in that one order.
//
// Shapes: a picture's rectangles, circles (as polygons with enough corners to look round at
// their size) and polygons through the sprite's size, the object's world scale and its full
// rotation, tinted by the sprite's colour; rectangles that end up along the pixel grid are
// snapped to whole pixels so that neighbours neither gap nor overlap. A trail is a strip of
// quads from its oldest point to the object (points about its width apart), narrowing and fading
// with age, in its colour times the colour its texture shows most. An opaque rectangle over the
// whole area hides everything before it, labels included (`covered`: no background either).
// Round rectangles are polygons too: straight sides, and corners that stay circular in pixels
// however the sprite stretches them, with a few corners each.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Engine.h"

namespace engine {

// Where the game's area lies in the output: output = game * scale + offset.
struct Letterbox {
    float x = 0, y = 0, scale = 1;
    Vec2 toGame(Vec2 output) const { return {(output.x - x) / scale, (output.y - y) / scale}; }
    Vec2 toOutput(Vec2 game) const { return {x + game.x * scale, y + game.y * scale}; }
};
// The edges of an output that hold nothing to tap (a phone's notch, its home indicator), in
// output pixels.
struct Insets {
    float top = 0, right = 0, bottom = 0, left = 0;
};
// What an output wants around the game's area: bare bars, or filled bands with the area inside
// its safe area.
struct Surround {
    bool filledBands = false;
    Insets safe;  // with filled bands only
    // With filled bands only: the height, in the game's pixels, that the area leaves free below
    // it inside the safe area (a banner's band, see ScreenOverlay::roomBelow).
    float roomBelow = 0;
};
// The largest fit of a game area into an output, centred in the output's safe area, with at
// least `roomBelow` game pixels of it left free below the area.
Letterbox letterboxFor(Vec2 game, float outputWidth, float outputHeight, Insets safe = {}, float roomBelow = 0);

class DrawList {
public:
    // A filled simple polygon: points()[first, first + count), in order, colour 0..1.
    struct Fill {
        std::uint32_t first = 0, count = 0;
        Color color;
        bool gridRect = false;  // four points of a rectangle along the pixel grid, whole pixels
        // Never drawn the same in two frames (a trail's quad: its points fade and narrow every
        // frame): a backend gains nothing by keeping a picture of it.
        bool fleeting = false;
    };
    // A text label. Its lines (split at '\n') are stacked 1.17 × px apart and the block is
    // centred on `at` vertically; horizontally `at` is its left end, centre or right end.
    struct Label {
        std::string text;
        float px = 0;  // glyph (em) size in output pixels
        TextLabel::Anchor anchor = TextLabel::Anchor::Center;
        Vec2 at;
        float angle = 0;    // radians, clockwise on the screen, about `at`
        float stretch = 1;  // horizontal stretch
        Color color;
        bool shadow = false;            // a soft dark drop shadow under it
        std::uint32_t fillsBefore = 0;  // drawn after fills()[0, fillsBefore), before the rest
    };
    struct Rect {
        float x = 0, y = 0, w = 0, h = 0;
    };

    // Builds the frame of the engine's scene for an output of that size in pixels.
    void build(Engine& engine, float outputWidth, float outputHeight, Surround surround = {});
    // Overlay shapes in the engine's screen pixels, after build().
    void addOverlayRect(float x, float y, float w, float h, Color color);
    void addOverlayText(const std::string& text, float px, float x, float y, Color color);

    const Letterbox& letterbox() const { return box_; }
    const Rect& area() const { return area_; }  // the game's area in whole output pixels
    bool filledBands() const { return filled_; }
    const Rect& gradient() const { return gradient_; }  // where the background's gradient runs
    // Where overlays may draw, in the engine's screen pixels: all of it, and its safe part (a
    // banner's place). The screen itself, or with filled bands the whole output (reaching
    // beyond the screen into the bands).
    Rect overlayRoom() const { return onScreen(filled_ ? output_ : area_); }
    Rect overlaySafeRoom() const { return onScreen(filled_ ? safe_ : area_); }
    Color bars() const { return bars_; }
    Color top() const { return top_; }
    Color bottom() const { return bottom_; }
    bool covered() const { return covered_; }
    const std::vector<Vec2>& points() const { return points_; }
    const std::vector<Fill>& fills() const { return fills_; }
    const std::vector<Label>& labels() const { return labels_; }
    // fills()[0, bandFills()) are the scenery in the bands, cut to the output outside the area;
    // the scene's own fills follow, then the overlays' (from sceneFills()).
    std::size_t bandFills() const { return bandFills_; }
    const std::vector<Color>& veils() const { return veils_; }
    // Where the overlays start in fills() and labels().
    std::size_t sceneFills() const { return sceneFills_; }
    std::size_t sceneLabels() const { return sceneLabels_; }

    // Calls onFill(k) for fills()[k] and onLabel(k) for labels()[k], all of them, in drawing
    // order.
    template <class OnFill, class OnLabel>
    void forEachInOrder(OnFill&& onFill, OnLabel&& onLabel) const {
        std::size_t f = 0;
        for (std::size_t k = 0; k < labels_.size(); ++k) {
            for (; f < labels_[k].fillsBefore && f < fills_.size(); ++f) onFill(f);
            onLabel(k);
        }
        for (; f < fills_.size(); ++f) onFill(f);
    }

    // Two frames with the same fingerprint draw the same pixels.
    std::uint64_t fingerprint() const;

private:
    struct Mapping;
    // Where an object is in the world: its position, its world scale and its rotation, worked
    // out once per object as the walk goes down the hierarchy from its parent's (SceneObject
    // works them out through the whole chain at every call). A chain that turns about z only
    // (all of this game's) composes in 2D, as SceneObject's own does, to the same position; any
    // other takes the object's own transform.
    struct Placement {
        Vec3 pos;
        Vec3 scale{1, 1, 1};
        float angle = 0;     // degrees about z, flat chains only
        float c = 1, s = 0;  // its cosine and sine
        Quat q;              // the rotation of a chain that is not flat
        bool flat = true;

        static Placement of(const SceneObject& o, const Placement* parent);
        // A vector of the object's own axes, turned as the object is.
        Vec3 turn(Vec3 v) const { return flat ? Vec3{c * v.x - s * v.y, s * v.x + c * v.y, v.z} : q.rotate(v); }
    };
    struct SpriteMap {
        Vec2 origin;
        float a00, a10, a01, a11, det;  // picture units to output pixels
        Vec2 map(float u, float v) const { return {origin.x + a00 * u + a01 * v, origin.y + a10 * u + a11 * v}; }
    };
    struct LabelAt {
        Vec3 ax;  // the label's own x axis in the world
        float px;
        Vec2 at;
    };
    static bool spriteMap(const Sprite& s, const Placement& at, const Mapping& m, SpriteMap& out);
    bool spriteShows(const Sprite& s, const SpriteMap& f);
    bool spriteShows(const Sprite& s, const Placement& at, const Mapping& m);
    std::optional<LabelAt> labelAt(const TextLabel& label, const Placement& at, const Mapping& m) const;
    void addSprite(const SceneObject& o, const Placement& at, const Mapping& m);
    void addBandCopies(const SceneObject& o, const Placement& at, const Mapping& m);
    Rect onScreen(const Rect& r) const;
    void addTrail(const SceneObject& o, const Placement& at, const Mapping& m, double now);
    void addText(const SceneObject& o, const Placement& at, const Mapping& m);
    void addPolygon(const std::vector<Vec2>& pts, Color color, bool mayBeGridRect);
    void addRoundRect(const PictureShape& sh, Vec2 centre, float a00, float a10, float a01, float a11, Color color);
    struct Bounds {
        float x0, y0, x1, y1;
    };
    // The box around points (at least one), in their units.
    static Bounds boxOf(const std::vector<Vec2>& pts);
    // Whether a box in output pixels reaches within `margin` of what shapes are cut to.
    bool visible(const Bounds& box, float margin) const;
    // Whether the game's area leaves bands around it in the output.
    bool leavesBands() const;
    Color mainColour(const Picture& picture);
    const Bounds& boundsOf(const Picture& picture);

    Letterbox box_;
    Rect area_, output_, safe_, gradient_;
    bool filled_ = false;
    Rect cut_;  // what shapes are cut to as they are added: the area, or the output
    Vec2 game_;
    Color bars_, top_, bottom_;
    bool covered_ = false;
    bool overlay_ = false;
    bool band_ = false;     // adding a scenery sprite for the bands
    bool veiling_ = false;  // adding a sprite whose rectangles over the area also veil the bands
    std::vector<Color> veils_;
    std::vector<Vec2> points_;
    std::vector<Fill> fills_;
    std::vector<Label> labels_;
    std::size_t sceneFills_ = 0, sceneLabels_ = 0, bandFills_ = 0, bandPoints_ = 0;
    // Scratch kept from frame to frame.
    struct Item {
        enum Kind : std::uint8_t { Sprite, Trail, Text };
        int order;
        int seq;
        Kind kind;
        const SceneObject* o;
        std::uint32_t place;  // in places_
    };
    static constexpr std::uint32_t kNoPlace = ~0u;
    struct Visit {
        const SceneObject* o;
        std::uint32_t parent;  // its parent's place, or kNoPlace for a root
    };
    struct TrailPoint {
        Vec2 at;
        float life;
    };
    std::vector<Item> items_;
    std::vector<Visit> stack_;
    std::vector<Placement> places_;  // of the objects walked this frame
    std::vector<TrailPoint> trailPoints_;
    std::vector<Vec2> shape_, left_, right_;
    std::vector<Fill> own_;  // a scenery sprite's shapes while they are copied into the bands
    std::vector<Vec2> ownPoints_;
    std::unordered_map<const Picture*, Color> mainColours_;  // a trail texture's colour
    std::unordered_map<const Picture*, Bounds> bounds_;      // a picture's box
};

// A hash of everything that decides how a label looks.
std::uint64_t hashLabel(std::uint64_t h, const DrawList::Label& label);

}  // namespace engine
