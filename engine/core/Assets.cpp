/*
 * Answers whether a point lies inside a picture's shape, and looks up pictures and clips by name.
 * The shape test moves the point into the shape's own frame where there is an angle, and counts
 * the border of rectangles and circles as inside. A lookup returns a pointer into the asset
 * tables, or null for an unknown name.
 */
#include "engine/core/Assets.h"

#include <cmath>

namespace engine {

bool PictureShape::contains(float px, float py) const {
    switch (kind) {
        case Kind::Rect: {
            // Turns the point back by the shape's angle instead of turning the shape. At 90
            // degrees, a point 1 above the centre gets u = 1, v = 0 and is held against the half
            // width.
            const float r = -angle * 3.14159265358979323846f / 180.0f;
            const float dx = px - x, dy = py - y;
            const float u = dx * std::cos(r) - dy * std::sin(r), v = dx * std::sin(r) + dy * std::cos(r);
            return std::fabs(u) <= w * 0.5f && std::fabs(v) <= h * 0.5f;
        }
        case Kind::RoundRect: {
            // The corners as a sprite of equal width and height draws them.
            const float r = -angle * 3.14159265358979323846f / 180.0f;
            const float dx = px - x, dy = py - y;
            const float u = std::fabs(dx * std::cos(r) - dy * std::sin(r)),
                        v = std::fabs(dx * std::sin(r) + dy * std::cos(r));
            const float hw = w * 0.5f, hh = h * 0.5f;
            // radius is a share of the shorter side, at most half of it: 0.25 on a 4 by 2 shape
            // gives corners of 0.5.
            const float c = std::fmin(std::fmax(radius, 0.0f), 0.5f) * 2 * std::fmin(hw, hh);
            if (u > hw || v > hh) return false;
            const float cu = u - (hw - c), cv = v - (hh - c);
            // The distance to the corner's centre counts just where both offsets are positive.
            return cu <= 0 || cv <= 0 || cu * cu + cv * cv <= c * c;
        }
        case Kind::Circle:
            return (px - x) * (px - x) + (py - y) * (py - y) <= radius * radius;
        case Kind::Polygon: {
            bool in = false;
            const std::size_t n = points.size() / 2;
            for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
                const float xi = points[2 * i], yi = points[2 * i + 1], xj = points[2 * j], yj = points[2 * j + 1];
                // Flips at each edge crossed to the right of the point; an odd count means inside.
                // The first test rules out yi == yj, so the division is defined.
                if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
            }
            return in;
        }
    }
    return false;
}

const Picture* Assets::picture(std::string_view name) const {
    auto it = pictures.find(name);
    return it == pictures.end() ? nullptr : &it->second;
}

const Clip* Assets::clip(std::string_view name) const {
    auto it = clips.find(name);
    return it == clips.end() ? nullptr : &it->second;
}

}  // namespace engine
