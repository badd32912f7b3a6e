#pragma once
// Adding to the integers of the store: gold and the lifetime counters ("Jumps", "Death",
// "Dodge", ...) stop at the largest value an integer key holds, 2,147,483,647 (and at the
// smallest going down), however much is added; nothing wraps to a negative balance or count.
// Every game increment of a store integer goes through addToKey.
#include <cstdint>
#include <limits>

#include "engine/store/Store.h"

namespace keys {

// a + b, held at the ends of the 32-bit range.
constexpr std::int32_t addSaturating(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = std::int64_t{a} + b;
    if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

// a × b, held at the ends of the 32-bit range.
constexpr std::int32_t multiplySaturating(std::int32_t a, std::int32_t b) {
    const std::int64_t product = std::int64_t{a} * b;
    if (product > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (product < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(product);
}

// Stores key = key + amount, held at the ends of the range; returns what was stored.
inline std::int32_t addToKey(engine::Store& store, const char* key, std::int32_t amount) {
    const std::int32_t value = addSaturating(store.getInt(key), amount);
    store.setInt(key, value);
    return value;
}

}  // namespace keys
