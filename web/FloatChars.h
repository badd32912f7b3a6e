#pragma once
// Shortest round-trip conversions between floating-point numbers and text, with the results of
// std::to_chars / std::from_chars. The browser's C++ library (libc++ of emscripten 3.1.6) has
// these only for integers, while the engine prints and reads floats with them; the web build
// supplies them from here (web/CharconvCompat.h). Portable: the tests compare them with the
// desktop library's own.
#include <charconv>
#include <system_error>

namespace web::chars {

enum class Form { Shortest, Fixed, Scientific };

// As std::to_chars(first, last, value[, fmt]) without a precision: the fewest digits that read
// back as the same value; Shortest picks the shorter of fixed and scientific (fixed on a tie).
// {last, value_too_large} when the text does not fit.
std::to_chars_result toChars(char* first, char* last, double value, Form form);
std::to_chars_result toChars(char* first, char* last, float value, Form form);

// As std::from_chars with chars_format::general: an optional '-', then digits with an optional
// point and exponent, or "inf", "infinity", "nan"; no leading space, '+' or hexadecimal.
std::from_chars_result fromChars(const char* first, const char* last, double& value);
std::from_chars_result fromChars(const char* first, const char* last, float& value);

}  // namespace web::chars
