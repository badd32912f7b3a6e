#pragma once
// Measures of rendered sound for the synthesiser's and the music's tests.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace testing_support {

inline double rms(const float* x, std::size_t n) {
    double e = 0;
    for (std::size_t i = 0; i < n; ++i) e += static_cast<double>(x[i]) * x[i];
    return n ? std::sqrt(e / static_cast<double>(n)) : 0.0;
}

inline float peak(const std::vector<float>& x) {
    float p = 0;
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

inline int zeroCrossings(const float* x, std::size_t n) {
    int c = 0;
    for (std::size_t i = 1; i < n; ++i) c += (x[i - 1] < 0) != (x[i] < 0);
    return c;
}

}  // namespace testing_support
