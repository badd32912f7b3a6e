#pragma once
// Vectors, rotations and colours of the scene graph and the screen.
#include <cmath>

namespace engine {

struct Vec2 {
    float x = 0, y = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3& operator+=(Vec3 o) { return *this = *this + o; }
    constexpr bool operator==(const Vec3&) const = default;
    // Component-wise product (scales).
    constexpr Vec3 scaled(Vec3 s) const { return {x * s.x, y * s.y, z * s.z}; }
};

// A unit quaternion. Euler angles are in degrees, applied in the order z, then x, then y
// (the usual convention of 2D/3D scene editors: roll about z is the one this game uses).
struct Quat {
    float w = 1, x = 0, y = 0, z = 0;
    static Quat fromEuler(Vec3 deg);
    Vec3 toEuler() const;  // each angle in [0, 360)
    Quat operator*(Quat o) const;
    Quat inverse() const { return {w, -x, -y, -z}; }
    Vec3 rotate(Vec3 v) const;
};

// Wraps an angle in degrees into [0, 360).
float wrapDegrees(float deg);

// The sine, cosine, arc tangent and arc sine (in radians) of everything that moves or is
// dumped: the transforms, the colliders' corners, the decorations' pulses and turns. The C
// libraries of the desktop and the browser round sinf, cosf, asinf and atan2f differently for
// a few in a hundred of the arguments in some ranges, which would end a run elsewhere on the
// other build; these are computed with + - * / and square roots of doubles alone, which round
// the same on every build. sin, cos and asin give the float nearest the true value (to a
// double's precision), atan2 at most one unit of the last place from it.
float steadySin(float radians);
float steadyCos(float radians);
float steadyAtan2(float y, float x);
float steadyAsin(float x);

// Red, green, blue, alpha on the 0-to-1 scale. Components are kept as written (values above
// 1 are legal and count as full); they are clamped only when drawn.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    constexpr bool operator==(const Color&) const = default;
    Color clamped() const;
    // This colour tinted by `tint` (a picture's shape by its sprite's colour): channel by
    // channel, alpha too, both clamped to 0..1 first.
    Color tintedBy(Color tint) const;
    // The opaque colour a share `t` of the way from this one to `to`.
    Color mixedWith(Color to, float t) const { return {r + (to.r - r) * t, g + (to.g - g) * t, b + (to.b - b) * t, 1}; }
};

}  // namespace engine
