#include "engine/core/Math.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numbers>

namespace engine {

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

Quat axisAngle(float ax, float ay, float az, float deg) {
    const float h = deg * kDegToRad * 0.5f;
    const float s = steadySin(h);
    return {steadyCos(h), ax * s, ay * s, az * s};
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
    if (std::fabs(sinX) > 0.9999f) {
        ex = std::copysign(90.0f, sinX);
        ey = steadyAtan2(2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z)) * kRadToDeg;
        ey = -ey;
        ez = 0;
    } else {
        ex = steadyAsin(sinX) * kRadToDeg;
        ey = steadyAtan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y)) * kRadToDeg;
        ez = steadyAtan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z)) * kRadToDeg;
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

// --- Steady trigonometry ----------------------------------------------------------------

namespace {
constexpr double kPi = std::numbers::pi;

// p(z) by Horner's rule, the coefficients from the highest power down.
template <std::size_t N>
double horner(double z, const double (&coefficients)[N]) {
    double p = coefficients[0];
    for (std::size_t i = 1; i < N; ++i) p = p * z + coefficients[i];
    return p;
}

// Sine and cosine of r in about [-pi/4, pi/4]: their Taylor series to the term past which the
// rest is below a double's precision; the coefficients 1/17!, -1/15!, ... -1/3! and 1/18!,
// -1/16!, ... 1/2!.
constexpr double kSinTerms[] = {1.0 / 355687428096000.0, -1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0,
                                1.0 / 362880.0,          -1.0 / 5040.0,          1.0 / 120.0,        -1.0 / 6.0};
constexpr double kCosTerms[] = {1.0 / 6402373705728000.0,
                                -1.0 / 20922789888000.0,
                                1.0 / 87178291200.0,
                                -1.0 / 479001600.0,
                                1.0 / 3628800.0,
                                -1.0 / 40320.0,
                                1.0 / 720.0,
                                -1.0 / 24.0,
                                0.5};
double sinNear0(double r) {
    const double z = r * r;
    return r + r * z * horner(z, kSinTerms);
}
double cosNear0(double r) { return 1.0 - r * r * horner(r * r, kCosTerms); }

// x = n pi/2 + r: returns r, with n mod 4 in `quarter`. pi/2 is split in two doubles, the
// first of 33 bits, so that n times it is exact for |n| < 2^20 (|x| up to 1.6 million).
double reduced(double x, int& quarter) {
    constexpr double kHalfPiHi = 0x1.921fb544p+0;
    constexpr double kHalfPiLo = 0x1.0b4611a626331p-34;  // pi/2 - kHalfPiHi
    const double n = std::nearbyint(x * (2 / kPi));
    quarter = static_cast<int>(static_cast<long long>(n) & 3);
    return (x - n * kHalfPiHi) - n * kHalfPiLo;
}

// atan(t) for t in [0, 1].
double atanUnit(double t) {
    double base = 0;
    if (t > 0.41421356237309503) {  // past tan(pi/8): atan(t) = pi/4 + atan((t - 1) / (t + 1))
        t = (t - 1) / (t + 1);
        base = kPi / 4;
    }
    // atan(t) = 2 atan(h) with h = t / (1 + sqrt(1 + t^2)) in [-0.2, 0.2], and
    // atan(h) = h (1 - h^2/3 + h^4/5 - ...), to h^24/25.
    constexpr double kTerms[] = {1.0 / 25,  -1.0 / 23, 1.0 / 21, -1.0 / 19, 1.0 / 17, -1.0 / 15, 1.0 / 13,
                                 -1.0 / 11, 1.0 / 9,   -1.0 / 7, 1.0 / 5,   -1.0 / 3, 1.0};
    const double h = t / (1 + std::sqrt(1 + t * t));
    return base + 2 * (h * horner(h * h, kTerms));
}

double atan2Of(double y, double x) {
    const double ay = std::fabs(y), ax = std::fabs(x);
    double a;
    if (ay == 0 && ax == 0) {
        a = 0;
    } else if (std::isinf(ay) && std::isinf(ax)) {
        a = kPi / 4;
    } else if (ay <= ax) {
        a = atanUnit(ay / ax);
    } else {
        a = kPi / 2 - atanUnit(ax / ay);
    }
    if (std::signbit(x)) a = kPi - a;
    return std::signbit(y) ? -a : a;
}
}  // namespace

float steadySin(float radians) {
    if (!std::isfinite(radians)) return std::numeric_limits<float>::quiet_NaN();
    if (radians == 0) return radians;  // keeps the sign of a zero
    int q = 0;
    const double r = reduced(radians, q);
    return static_cast<float>(q == 0 ? sinNear0(r) : q == 1 ? cosNear0(r) : q == 2 ? -sinNear0(r) : -cosNear0(r));
}

float steadyCos(float radians) {
    if (!std::isfinite(radians)) return std::numeric_limits<float>::quiet_NaN();
    int q = 0;
    const double r = reduced(radians, q);
    return static_cast<float>(q == 0 ? cosNear0(r) : q == 1 ? -sinNear0(r) : q == 2 ? -cosNear0(r) : sinNear0(r));
}

float steadyAtan2(float y, float x) {
    if (std::isnan(y) || std::isnan(x)) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(atan2Of(y, x));
}

float steadyAsin(float x) {
    if (!(std::fabs(x) <= 1)) return std::numeric_limits<float>::quiet_NaN();
    const double d = x;
    return static_cast<float>(atan2Of(d, std::sqrt((1 - d) * (1 + d))));
}

}  // namespace engine
