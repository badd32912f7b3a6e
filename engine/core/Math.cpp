/*
 * Does the rotation and colour arithmetic behind the small value types. Euler degrees become a
 * quaternion by multiplying three single-axis turns, and toEuler takes that product apart in the
 * same order, so the two must change together. The rotation formulas assume unit quaternions;
 * nothing here normalises them.
 */
#include "engine/core/Math.h"

#include <algorithm>
#include <numbers>

namespace engine {

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

Quat axisAngle(float ax, float ay, float az, float deg) {
    const float h = deg * kDegToRad * 0.5f;
    const float s = std::sin(h);
    return {std::cos(h), ax * s, ay * s, az * s};
}
}  // namespace

float wrapDegrees(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // Adding 360 to a tiny negative such as -1e-6 rounds to exactly 360.0f, which must become 0 to
    // stay in range.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

Quat Quat::operator*(Quat o) const {
    return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
            w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
}

Vec3 Quat::rotate(Vec3 v) const {
    // v' = q v q^-1, expanded.
    const Vec3 u{x, y, z};
    auto cross = [](Vec3 a, Vec3 b) {
        return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    const Vec3 t = cross(u, v) * 2.0f;
    return v + t * w + cross(u, t);
}

Quat Quat::fromEuler(Vec3 deg) {
    // Applied z first, then x, then y: q = qy * qx * qz.
    return axisAngle(0, 1, 0, deg.y) * axisAngle(1, 0, 0, deg.x) * axisAngle(0, 0, 1, deg.z);
}

Vec3 Quat::toEuler() const {
    // Inverse of fromEuler for the y * x * z order.
    const float sinX = std::clamp(2.0f * (w * x - y * z), -1.0f, 1.0f);
    float ex, ey, ez;
    // Near an x angle of 90 or 270 the y and z turns share one axis, so z is set to 0 and y takes
    // the whole turn. The threshold is crossed about 0.8 degrees before the pole.
    if (std::fabs(sinX) > 0.9999f) {
        ex = std::copysign(90.0f, sinX);
        ey = std::atan2(2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z)) * kRadToDeg;
        ey = -ey;
        ez = 0;
    } else {
        ex = std::asin(sinX) * kRadToDeg;
        ey = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y)) * kRadToDeg;
        ez = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z)) * kRadToDeg;
    }
    return {wrapDegrees(ex), wrapDegrees(ey), wrapDegrees(ez)};
}

Color Color::clamped() const {
    auto c = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return {c(r), c(g), c(b), c(a)};
}

Color Color::tintedBy(Color tint) const {
    // Clamping comes before the product: a channel of 2 tinted by 0.5 gives 0.5, not 1.
    const Color x = clamped(), y = tint.clamped();
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}

}  // namespace engine
