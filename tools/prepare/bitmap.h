#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vantrel::prepare {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// A 24-bit uncompressed BMP (54-byte header, bottom-up rows padded to 4 bytes) painted by pixel(x, y).
std::string MakeBitmap(int width, int height, const std::function<Rgb(int x, int y)>& pixel);

}  // namespace vantrel::prepare
