#pragma once
// A fast 64-bit hash of plain bytes, eight at a time, for telling frames and their pieces
// apart (every point of every shape is hashed once a frame): the painters' keys for what
// changed (Damage.h), the desktop's and the page's alike. Not for anything lasting.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine {

inline constexpr std::uint64_t kHashStart = 1469598103934665603ull;

inline std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    auto mix = [&h](std::uint64_t w) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    };
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        mix(w);
    }
    if (n > 0) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, n);
        mix(w ^ (static_cast<std::uint64_t>(n) << 56));
    }
    return h;
}

template <class T>
std::uint64_t hashValue(std::uint64_t h, const T& v) {
    return hashBytes(h, &v, sizeof v);
}

}  // namespace engine
