#pragma once
// Whole numbers from floating point without a library call, for the drawing's inner loops.
#include <cstdint>

namespace engine::detail {

// The nearest whole number (ties to even) of |v| < 2^31: adding and taking away 1.5 × 2^52
// leaves no fraction bits.
inline std::int32_t nearest(double v) {
    constexpr double kShift = 6755399441055744.0;
    return static_cast<std::int32_t>((v + kShift) - kShift);
}

// The whole number at or below v, and at or above it, for |v| < 2^31.
inline int floorInt(double v) {
    const auto t = static_cast<int>(v);
    return t - static_cast<int>(v < t);
}
inline int ceilInt(double v) {
    const auto t = static_cast<int>(v);
    return t + static_cast<int>(v > t);
}

// Whole pixels from a float, safe for any value (NaN and infinities included).
inline int toPixel(float v) {
    if (!(v > -1e6f)) return -1000000;
    if (!(v < 1e6f)) return 1000000;
    return static_cast<int>(v);
}

}  // namespace engine::detail
