/*
 * Decodes a mark hidden in a bitmap the way an outside reader would. ReadMarkBytes turns each run
 * of eight carrier bytes into one byte, and ReadBitmapMarkOf splits those bytes into magic,
 * length, text and the zero bytes around the text.
 */
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::test {

// What a reader outside the client does: the parity of eight carrier bytes from offset 54 on gives one
// mark byte, most significant bit first.
inline std::string ReadMarkBytes(const std::string& bitmap, std::size_t count) {
    std::string bytes;
    for (std::size_t k = 0; k < count; ++k) {
        unsigned value = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            auto carrier = static_cast<unsigned char>(bitmap.at(54 + 8 * k + i));
            unsigned parity = 0;
            // This takes the XOR of every bit of the carrier, so 0x03 gives 0 and 0x07 gives 1.
            for (; carrier != 0; carrier = static_cast<unsigned char>(carrier >> 1)) {
                parity ^= carrier & 1U;
            }
            value = (value << 1) | parity;
        }
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

struct ReadBitmapMark {
    std::string magic;
    std::int32_t length = -1;
    std::string text;
    bool zeroAroundText = false;
};

inline ReadBitmapMark ReadBitmapMarkOf(const std::string& bitmap, std::size_t textLength) {
    // Besides the text it reads twelve bytes: six of magic, four of length, and a zero before and
    // after the text. Five text bytes need 17 mark bytes and so 136 carriers, and bitmap.at throws
    // std::out_of_range on a bitmap shorter than 190 bytes.
    const std::string bytes = ReadMarkBytes(bitmap, textLength + 12);
    ReadBitmapMark mark;
    mark.magic = bytes.substr(0, 6);
    mark.length = 0;
    // The length is little-endian in mark bytes 6 to 9; starting at byte 9 leaves it the most
    // significant.
    for (int i = 3; i >= 0; --i) {
        mark.length = (mark.length << 8) | static_cast<unsigned char>(bytes[6 + static_cast<std::size_t>(i)]);
    }
    mark.text = bytes.substr(11, textLength);
    mark.zeroAroundText = bytes[10] == '\0' && bytes[11 + textLength] == '\0';
    return mark;
}

}  // namespace vantrel::test
