#pragma once
// Pictures (vector shapes) and audio clips: named, loaded once from the scene data folder,
// alive for the whole application run. Parts and fields refer to them by pointer.
#include <map>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

struct PictureShape {
    // RoundRect: a rect whose corners are quarter circles as drawn, whatever the sprite's
    // size: `radius` is then the corner's radius as a fraction of the drawn shape's shorter
    // side (0 square corners, 0.5 round ends).
    enum class Kind { Rect, Circle, Polygon, RoundRect };
    Kind kind = Kind::Rect;
    float x = 0, y = 0;         // centre (rect, circle) in picture units; a picture spans -0.5..0.5
    float w = 1, h = 1;         // rect size
    float radius = 0.5f;        // circle; the corners of a round rect
    float angle = 0;            // rect rotation, degrees
    std::vector<float> points;  // polygon: x0, y0, x1, y1, ...
    Color color{1, 1, 1, 1};    // multiplied by the sprite's tint when drawn

    // Whether the point (x, y) of the picture lies inside this shape (a round rect's corners
    // as a square sprite draws them).
    bool contains(float px, float py) const;
};

struct Picture {
    std::string name;
    std::vector<PictureShape> shapes;
};

// A sound. `length` is what "is it playing" relies on; `synth` names the recipe the audio
// backend renders it from (instrument, notes, ...), opaque to the engine core.
struct Clip {
    std::string name;
    float length = 0;   // seconds
    std::string synth;  // JSON text of the recipe, for the audio backend
};

// Field and part values that name a picture or a clip.
struct PictureRef {
    const Picture* picture = nullptr;
    bool operator==(const PictureRef&) const = default;
    explicit operator bool() const { return picture != nullptr; }
};
struct ClipRef {
    const Clip* clip = nullptr;
    bool operator==(const ClipRef&) const = default;
    explicit operator bool() const { return clip != nullptr; }
};

class Assets {
public:
    // Name -> asset; std::map keeps addresses stable.
    std::map<std::string, Picture, std::less<>> pictures;
    std::map<std::string, Clip, std::less<>> clips;

    const Picture* picture(std::string_view name) const;
    const Clip* clip(std::string_view name) const;
};

}  // namespace engine
