/*
 * Encodes an image as a complete PNG in memory and then writes it to disk in one go. The Pixels
 * overload unpacks its words to RGBA bytes and hands them to the main overload, which drops alpha,
 * compresses the rows and wraps the result in chunks.
 */
#include "app/Png.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace app {

namespace {

// Most significant byte first, as PNG requires: 258 becomes 0, 0, 1, 2.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the data alone, without type or checksum, so the empty IEND chunk has length
// 0. typeAt is an index because the inserts may move the buffer.
void chunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers the type and the data.
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(4 + data.size()));
    put32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error) {
    // The exact size match keeps the row loop below inside rgba.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4) {
        error = "bad image size";
        return false;
    }
    // Each row: filter type 0 (none), then R, G, B per pixel.
    const std::size_t row = 1 + static_cast<std::size_t>(width) * 3;
    // A row 2 pixels wide takes 1 + 2 * 3 = 7 bytes.
    std::vector<std::uint8_t> raw(row * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* dst = raw.data() + row * static_cast<std::size_t>(y);
        *dst++ = 0;
        const std::uint8_t* src = rgba.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, src += 4) {
            *dst++ = src[0];
            *dst++ = src[1];
            *dst++ = src[2];
        }
    }
    // compressBound gives the worst case; compress2 replaces it with the real size, to which the
    // buffer is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
        error = "compression failed";
        return false;
    }
    packed.resize(packedSize);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, truecolour, deflate, no filter set, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});

    // Opening with "wb" empties an existing file, so this waits until encoding has succeeded.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) {
        error = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    if (std::fwrite(png.data(), 1, png.size(), f.get()) != png.size()) {
        error = "write failed";
        return false;
    }
    return true;
}

// Each word holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF102030 gives
// 0x10, 0x20, 0x30.
bool writePng(const std::string& path, const engine::Pixels& pixels, std::string& error) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(pixels.data.size() * 4);
    for (const std::uint32_t p : pixels.data)
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                 static_cast<std::uint8_t>(p), 255});
    return writePng(path, pixels.width, pixels.height, rgba, error);
}

}  // namespace app
