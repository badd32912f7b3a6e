#pragma once
// Numbers as text, the same for labels and the debug log on every platform: plain decimal,
// a point as decimal mark, no separators; a float that holds a whole number has no decimals.
// And text from outside (flags, names from data) made fit for one line of a message.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

std::string formatNumber(std::int64_t v);
std::string formatNumber(int v);
std::string formatNumber(float v);
std::string formatNumber(double v);

// Parses a whole decimal number (optional sign, digits only, within int32). Anything else
// raises the missing-object stop: a number that does not parse ends the running step.
int parseInt(std::string_view text);

// The text with every control character (below 0x20, and 0x7f) written as \xHH, so that a
// message quoting it stays on one line and shows what is there.
std::string withControlsEscaped(std::string_view text);

}  // namespace engine
