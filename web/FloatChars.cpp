/*
 * Finds the shortest text by trial: digits are added until strtof or strtod reads back the same
 * value, then that many digits are laid out with or without an exponent and copied to the caller's
 * range. Reading first turns away input that strtod would accept but the general format does not,
 * then leaves the number itself to strtod. Both directions are templates shared by the float and
 * double overloads.
 */
#include "web/FloatChars.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace web::chars {

namespace {

// Reads in T's own precision. Read as a double, "0.1" differs from 0.1f, so the digit search for a
// float would run on too long.
template <class T>
T readBack(const char* text) {
    if constexpr (sizeof(T) == sizeof(float))
        return std::strtof(text, nullptr);
    else
        return std::strtod(text, nullptr);
}

// printf into `out`; the text is exact (musl and glibc print the correctly rounded decimals).
void print(std::string& out, const char* format, int precision, double value) {
    // The first call only measures. The second needs one byte more for its terminator, which the
    // last resize cuts off.
    const int n = std::snprintf(nullptr, 0, format, precision, value);
    out.resize(static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data(), out.size(), format, precision, value);
    out.resize(static_cast<std::size_t>(n));
}

// The fewest significant digits (precision of %e) that read back as `value`.
template <class T>
int shortestPrecision(T value, std::string& sci) {
    // %e counts digits after the point, so a double's 17 significant digits are precision 16 and a
    // float's 9 are precision 8. That many always read back the same, so the last try goes
    // unchecked.
    const int most = std::numeric_limits<T>::max_digits10 - 1;
    for (int p = 0; p < most; ++p) {
        print(sci, "%.*e", p, value);
        if (readBack<T>(sci.c_str()) == value) return p;
    }
    print(sci, "%.*e", most, value);
    return most;
}

template <class T>
std::to_chars_result write(char* first, char* last, const std::string& text) {
    if (static_cast<std::size_t>(last - first) < text.size()) return {last, std::errc::value_too_large};
    // to_chars writes no terminator.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc()};
}

template <class T>
std::to_chars_result convert(char* first, char* last, T value, Form form) {
    std::string text;
    if (std::isnan(value)) {
        text = std::signbit(value) ? "-nan" : "nan";
        return write<T>(first, last, text);
    }
    if (std::isinf(value)) {
        text = value < 0 ? "-inf" : "inf";
        return write<T>(first, last, text);
    }
    std::string sci;
    const int p = shortestPrecision(value, sci);
    if (form == Form::Scientific) return write<T>(first, last, sci);
    // The same digits without an exponent: as many decimals as the digits reach below the point.
    const int exponent = value == 0 ? 0 : std::atoi(sci.c_str() + sci.find('e') + 1);
    // 1.5e-04 has p 1 and exponent -4, so 5 decimals give 0.00015; for 1.5e+03 the difference is
    // negative and 0 decimals give 1500.
    int decimals = p - exponent > 0 ? p - exponent : 0;
    print(text, "%.*f", decimals, value);
    while (readBack<T>(text.c_str()) != value && decimals < 1100) print(text, "%.*f", ++decimals, value);
    // 10000 ties with 1e+04 and stays fixed; 100000 is longer than 1e+05 and goes out scientific.
    if (form == Form::Fixed || text.size() <= sci.size()) return write<T>(first, last, text);
    return write<T>(first, last, sci);
}

// The word must be given in lower case, since only the text's letters are lowered.
bool startsWithNoCase(const char* p, const char* end, const char* word) {
    for (; *word; ++p, ++word) {
        if (p == end || std::tolower(static_cast<unsigned char>(*p)) != *word) return false;
    }
    return true;
}

template <class T>
std::from_chars_result parse(const char* first, const char* last, T& value) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    const bool digitOrPoint = p != last && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.');
    if (!digitOrPoint && !startsWithNoCase(p, last, "inf") && !startsWithNoCase(p, last, "nan"))
        return {first, std::errc::invalid_argument};
    // The copy supplies the terminator strtod needs and keeps it from reading past last.
    std::string text(first, last);
    // strtod reads "0x..." as hexadecimal, which the general format does not: stop at the "0".
    const std::size_t body = static_cast<std::size_t>(p - first);
    if (text.size() > body + 1 && text[body] == '0' && (text[body + 1] == 'x' || text[body + 1] == 'X'))
        text.resize(body + 1);
    errno = 0;
    char* end = nullptr;
    T parsed;
    if constexpr (sizeof(T) == sizeof(float))
        parsed = std::strtof(text.c_str(), &end);
    else
        parsed = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, std::errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    // ERANGE can also come with a tiny but nonzero result, which is kept; only overflow to
    // infinity or underflow to zero fails, leaving value untouched.
    if (errno == ERANGE && (std::isinf(parsed) || parsed == 0)) return {stop, std::errc::result_out_of_range};
    value = parsed;
    return {stop, std::errc()};
}

}  // namespace

std::to_chars_result toChars(char* first, char* last, double value, Form form) {
    return convert(first, last, value, form);
}
std::to_chars_result toChars(char* first, char* last, float value, Form form) {
    return convert(first, last, value, form);
}
std::from_chars_result fromChars(const char* first, const char* last, double& value) {
    return parse(first, last, value);
}
std::from_chars_result fromChars(const char* first, const char* last, float& value) {
    return parse(first, last, value);
}

}  // namespace web::chars
