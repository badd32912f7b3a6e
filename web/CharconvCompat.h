#pragma once
// Included before every source of the web build: gives the browser's C++ library the
// floating-point std::to_chars and std::from_chars it lacks (see web/FloatChars.h). A library
// that has them (__cpp_lib_to_chars) is left alone.
#ifdef __cplusplus
#include <charconv>
#include <version>

#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_to_chars)
#include "FloatChars.h"  // beside this file: it is included before every source

namespace web::chars {
inline Form formOf(std::chars_format fmt) {
    return fmt == std::chars_format::fixed        ? Form::Fixed
           : fmt == std::chars_format::scientific ? Form::Scientific
                                                  : Form::Shortest;
}
}  // namespace web::chars

namespace std {

inline to_chars_result to_chars(char* first, char* last, float value) {
    return web::chars::toChars(first, last, value, web::chars::Form::Shortest);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
    return web::chars::toChars(first, last, value, web::chars::Form::Shortest);
}
inline to_chars_result to_chars(char* first, char* last, float value, chars_format fmt) {
    return web::chars::toChars(first, last, value, web::chars::formOf(fmt));
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format fmt) {
    return web::chars::toChars(first, last, value, web::chars::formOf(fmt));
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
    return web::chars::fromChars(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
    return web::chars::fromChars(first, last, value);
}

}  // namespace std
#endif
#endif
