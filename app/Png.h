#pragma once
// A small PNG writer for screenshots: 8-bit RGB, one zlib stream, no extras.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/draw/Raster.h"

namespace app {

// `rgba` holds width * height pixels, 4 bytes each (R, G, B, A); alpha is dropped.
// Returns false with `error` set when the file cannot be written.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error);
// The same from the software painter's pixels.
bool writePng(const std::string& path, const engine::Pixels& pixels, std::string& error);

}  // namespace app
