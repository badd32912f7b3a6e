/*
 * Converts numbers to text and text to integers, and makes control characters visible. The float
 * and double overloads share one template, while integers go straight to the standard library.
 * Parsing reports failure by throwing through missing, so callers get no error value.
 */
#include "engine/core/Format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/core/Ref.h"

namespace engine {

std::string formatNumber(std::int64_t v) { return std::to_string(v); }
std::string formatNumber(int v) { return std::to_string(v); }

namespace {
// The shortest text that reads back as the same float or double: whole values without
// decimals, others in fixed notation, or the general form where fixed would be long.
template <class F>
std::string formatFloating(F v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // The 1e18 bound keeps the cast within int64, which ends near 9.2e18; 3.0 gives "3".
    if (v == std::floor(v) && std::fabs(v) < F(1e18)) return std::to_string(static_cast<std::int64_t>(v));
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    // Fixed text that overruns buf leaves r.ptr at its end, so the size is 64 and this branch
    // replaces the text: 1e300 becomes "1e+300".
    if (s.size() > 24) {
        r = std::to_chars(buf, buf + sizeof buf, v);
        s.assign(buf, r.ptr);
    }
    return s;
}
}  // namespace

std::string formatNumber(double v) { return formatFloating(v); }
std::string formatNumber(float v) { return formatFloating(v); }

int parseInt(std::string_view text) {
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars accepts a minus sign but no plus.
    if (first != last && *first == '+') ++first;
    auto r = std::from_chars(first, last, value);
    if (text.empty() || r.ec != std::errc() || r.ptr != last) missing("number in '" + std::string(text) + "'");
    return value;
}

std::string withControlsEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that UTF-8 bytes from 0x80 up pass unchanged.
    for (const unsigned char c : text) {
        if (c >= 0x20 && c != 0x7f) {
            out += static_cast<char>(c);
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
    }
    return out;
}

}  // namespace engine
