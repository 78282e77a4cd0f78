/*
 * Writes a 24-bit BMP into a string: a 54-byte header followed by pixel rows, each colour taken
 * from the callback.
 */
#include "prepare/bitmap.h"

namespace vantrel::prepare {

namespace {

// Least significant byte first; 54 with bytes=4 gives 36 00 00 00.
void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

std::string MakeBitmap(int width, int height, const std::function<Rgb(int x, int y)>& pixel) {
    // Each row is rounded up to a multiple of 4 bytes: for width 5, 15 bytes become (15+3)&~3 =
    // 16.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t dataBytes = rowBytes * static_cast<std::uint32_t>(height);
    std::string out;
    out.reserve(54 + dataBytes);
    out += "BM";
    PutLittleEndian(out, 54 + dataBytes, 4);
    PutLittleEndian(out, 0, 4);
    PutLittleEndian(out, 54, 4);
    PutLittleEndian(out, 40, 4);
    PutLittleEndian(out, static_cast<std::uint32_t>(width), 4);
    PutLittleEndian(out, static_cast<std::uint32_t>(height), 4);
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, 24, 2);
    PutLittleEndian(out, 0, 4);
    PutLittleEndian(out, dataBytes, 4);
    // Resolution in pixels per metre, the same on both axes.
    PutLittleEndian(out, 2835, 4);
    PutLittleEndian(out, 2835, 4);
    PutLittleEndian(out, 0, 4);
    PutLittleEndian(out, 0, 4);
    // A positive height in the header means rows are stored bottom-up, so y = height-1 is written
    // first and y = 0 is the top of the picture.
    for (int y = height - 1; y >= 0; --y) {
        std::uint32_t written = 0;
        for (int x = 0; x < width; ++x) {
            Rgb c = pixel(x, y);
            // BMP stores each pixel as blue, green, red.
            out.push_back(static_cast<char>(c.b));
            out.push_back(static_cast<char>(c.g));
            out.push_back(static_cast<char>(c.r));
            written += 3;
        }
        // Pads the row with zeros up to rowBytes, one byte in the width-5 example.
        out.append(rowBytes - written, '\0');
    }
    return out;
}

}  // namespace vantrel::prepare
