// The steady trigonometry of the simulation: the float nearest the true value (a long double's,
// rounded) for sin, cos and asin, within one unit of the last place for atan2, over sweeps of
// the floats, at arguments where the desktop's and the browser's C libraries round apart, and
// at the special values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

#include "engine/core/Math.h"

namespace {

using engine::steadyAsin;
using engine::steadyAtan2;
using engine::steadyCos;
using engine::steadySin;

// How many floats apart a and b are (both finite).
std::int64_t ulpsApart(float a, float b) {
    auto ordered = [](float f) {
        std::int32_t i;
        std::memcpy(&i, &f, sizeof i);
        return i < 0 ? std::int64_t{INT32_MIN} - i : std::int64_t{i};
    };
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

float floatAt(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(SteadyTrigonometry, NearestFloatsOverSweeps) {
    // Every 331st float from 2^-20 up to 64 radians, both signs (about 1.2 million).
    const auto from = std::bit_cast<std::uint32_t>(0x1p-20f), to = std::bit_cast<std::uint32_t>(64.0f);
    int checked = 0;
    for (std::uint32_t u = from; u < to; u += 331) {
        for (const float x : {floatAt(u), -floatAt(u)}) {
            const long double lx = x;
            ASSERT_EQ(steadySin(x), static_cast<float>(std::sin(lx))) << std::hexfloat << x;
            ASSERT_EQ(steadyCos(x), static_cast<float>(std::cos(lx))) << std::hexfloat << x;
            if (std::fabs(x) <= 1) {
                ASSERT_EQ(steadyAsin(x), static_cast<float>(std::asin(lx))) << std::hexfloat << x;
            }
            // y against x about 1: every quadrant, the steep and the flat.
            const float y = floatAt(u ^ 0x00555555u), x2 = x - 1.0f;
            ASSERT_LE(ulpsApart(steadyAtan2(y, x2), static_cast<float>(std::atan2(static_cast<long double>(y), x2))), 1)
                << std::hexfloat << y << ", " << x2;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000000);
}

TEST(SteadyTrigonometry, NearestWhereTheCLibrariesRoundApart) {
    // Arguments at which glibc's and the browser's sinf, asinf differ by a unit of the last place.
    for (const float x : {0x1.8000dp+3f, 0x1.8000d4p+3f})
        EXPECT_EQ(steadySin(x), static_cast<float>(std::sin(static_cast<long double>(x)))) << std::hexfloat << x;
    for (const float x : {0x1.333338p-2f, 0x1.33333ap-2f})
        EXPECT_EQ(steadyAsin(x), static_cast<float>(std::asin(static_cast<long double>(x)))) << std::hexfloat << x;
}

TEST(SteadyTrigonometry, SpecialValues) {
    constexpr float pi = std::numbers::pi_v<float>, inf = std::numeric_limits<float>::infinity();
    struct Case {
        float got, want;
    };
    const Case cases[] = {
        {steadySin(0.0f), 0.0f},
        {steadyCos(0.0f), 1.0f},
        {steadyAtan2(0.0f, 0.0f), 0.0f},
        {steadyAtan2(0.0f, -0.0f), pi},
        {steadyAtan2(-0.0f, -0.0f), -pi},
        {steadyAtan2(1.0f, 0.0f), pi / 2},
        {steadyAtan2(-1.0f, 0.0f), -pi / 2},
        {steadyAtan2(0.0f, -1.0f), pi},
        {steadyAtan2(inf, inf), pi / 4},
        {steadyAtan2(-inf, -inf), static_cast<float>(-3 * std::numbers::pi / 4)},
        {steadyAtan2(1.0f, inf), 0.0f},
        {steadyAtan2(-1.0f, -inf), -pi},
        {steadyAsin(1.0f), pi / 2},
        {steadyAsin(-1.0f), -pi / 2},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_TRUE(std::signbit(steadySin(-0.0f)));
    EXPECT_TRUE(std::signbit(steadyAtan2(-0.0f, 1.0f)));
    for (const float nan : {steadySin(inf), steadyCos(-inf), steadyAsin(1.5f), steadyAtan2(std::nanf(""), 1.0f)})
        EXPECT_TRUE(std::isnan(nan));
}

}  // namespace
