// The web build's float conversions give the same text and values as the desktop library's.
#include "web/FloatChars.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using web::chars::Form;

// The text ends at r.ptr and has no terminating zero, hence the two-pointer string. The buffer
// leaves ample room for the fixed form, where the largest double takes 309 digits and the smallest
// about 326 characters.
template <class T>
std::string ours(T v, Form form) {
    char buf[1200];
    auto r = web::chars::toChars(buf, buf + sizeof buf, v, form);
    EXPECT_EQ(r.ec, std::errc());
    return std::string(buf, r.ptr);
}

// The reference text. The shortest form needs the overload without a format, which chooses between
// fixed and scientific by length; naming a format would force one of them.
template <class T>
std::string library(T v, Form form) {
    char buf[1200];
    auto r = form == Form::Shortest ? std::to_chars(buf, buf + sizeof buf, v)
             : form == Form::Fixed  ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                                    : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return std::string(buf, r.ptr);
}

template <class T>
std::vector<T> sampleValues(std::uint64_t seed) {
    // The literals are floats even when T is double. There 0.1f widens to 0.10000000149011612, so
    // the double run gets long digit strings from the same list.
    std::vector<T> values = {0.0f,
                             -0.0f,
                             0.1f,
                             0.5f,
                             1.0f,
                             1.5f,
                             2.5f,
                             100.0f,
                             123456.789f,
                             1e-7f,
                             3.4e38f,
                             1e23f,
                             16777216.0f,
                             -0.3f,
                             1e-30f,
                             0.00001f,
                             std::numeric_limits<T>::min(),
                             std::numeric_limits<T>::max(),
                             std::numeric_limits<T>::denorm_min(),
                             std::numeric_limits<T>::infinity(),
                             -std::numeric_limits<T>::infinity()};
    // Random bit patterns cover every exponent; uniform values the game's everyday range.
    std::mt19937_64 rng(seed);
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    // Each turn adds one or two values, as a bit pattern that is not finite is dropped. The
    // generator starts from the given seed, so a failure can be repeated.
    for (int i = 0; i < 3000; ++i) {
        // For float the cast keeps the low 32 of the 64 random bits.
        const Bits bits = static_cast<Bits>(rng());
        T v;
        std::memcpy(&v, &bits, sizeof v);
        // Infinities are in the list above already, and NaN has a test of its own.
        if (std::isfinite(v)) values.push_back(v);
        values.push_back(static_cast<T>(std::uniform_real_distribution<double>(-1000, 1000)(rng)));
    }
    return values;
}

template <class T>
void expectSameTextAsLibrary() {
    for (T v : sampleValues<T>(7)) {
        for (Form form : {Form::Shortest, Form::Fixed, Form::Scientific}) {
            // A mismatch ends this function at the first bad value, but not the test that called
            // it, so the double run still follows a failed float run.
            ASSERT_EQ(ours(v, form), library(v, form))
                << "value bits of " << static_cast<double>(v) << ", form " << static_cast<int>(form);
        }
    }
}

TEST(FloatChars, WritesTheLibrarysShortestTextForFloatsAndDoubles) {
    expectSameTextAsLibrary<float>();
    expectSameTextAsLibrary<double>();
}

TEST(FloatChars, WritesNanAndReportsTooSmallBuffers) {
    EXPECT_EQ(ours(std::numeric_limits<double>::quiet_NaN(), Form::Shortest), "nan");
    // "0.125" needs five characters and gets three. The error must come with ptr at the end of the
    // buffer, as std::to_chars reports it.
    char small[3];
    auto r = web::chars::toChars(small, small + sizeof small, 0.125, Form::Shortest);
    EXPECT_EQ(r.ec, std::errc::value_too_large);
    EXPECT_EQ(r.ptr, small + sizeof small);
}

TEST(FloatChars, ReadsLikeTheLibrary) {
    // The cases include texts with a tail that must stay unread ("1E-3x", "12abc"), starts that
    // std::from_chars refuses ("+1", " 1"), and numbers out of range. "3.4028236e38" is there for
    // the float pass: it fits a double but lies just above the largest float.
    const char* const cases[] = {"1.5",  "-0.25",        "1e10", "1E-3x", ".5",  "5.",    "inf",   "-Infinity", "nan",
                                 "+1",   " 1",           "",     "-",     "abc", "0x1p3", "1e400", "1e-400",    "12abc",
                                 "-.e1", "3.4028236e38", "0.1"};
    for (const char* text : cases) {
        const char* end = text + std::strlen(text);
        // Both start from the same value, which no case spells, so a conversion that writes a
        // result where the other leaves its variable alone shows up as a difference.
        double mine = -7, theirs = -7;
        auto a = web::chars::fromChars(text, end, mine);
        auto b = std::from_chars(text, end, theirs);
        EXPECT_EQ(a.ec, b.ec) << text;
        EXPECT_EQ(a.ptr - text, b.ptr - text) << text;
        // NaN is unequal even to itself, so the comparison would fail on a right answer. The error
        // code and the end position are still checked for it.
        if (!std::isnan(theirs)) {
            EXPECT_EQ(mine, theirs) << text;
        }
        float minef = -7, theirsf = -7;
        // Read again as float, since range and rounding differ from double.
        auto af = web::chars::fromChars(text, end, minef);
        auto bf = std::from_chars(text, end, theirsf);
        EXPECT_EQ(af.ec, bf.ec) << text;
        EXPECT_EQ(af.ptr - text, bf.ptr - text) << text;
        if (!std::isnan(theirsf)) {
            EXPECT_EQ(minef, theirsf) << text;
        }
    }
}

}  // namespace
