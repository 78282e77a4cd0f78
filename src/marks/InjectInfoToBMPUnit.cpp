/*
 * Hides a mark in a bitmap by setting the parity of each carrier byte, all eight bits counted, to
 * one bit of the mark, so only lowest bits ever change. MarkBytes frames the text with the magic,
 * its length and two zero bytes. InjectInfoToBMP checks the room, then spends eight carrier bytes
 * on each framed byte from BitmapMarkOffset on.
 */
#include "marks/InjectInfoToBMPUnit.h"

#include <cstdint>

namespace vantrel::marks {

namespace {

constexpr std::size_t kCarrierBytesPerMarkByte = 8;

// XORs the seven bits above the lowest one. For example, 0b10110011 leaves 1011001, which has four
// ones, so the parity is 0.
int ParityOfUpperSevenBits(unsigned char byte) {
    unsigned value = static_cast<unsigned>(byte) >> 1;
    int parity = 0;
    while (value != 0) {
        parity ^= static_cast<int>(value & 1U);
        value >>= 1;
    }
    return parity;
}

std::string MarkBytes(std::string_view markText) {
    // The length is kept in four bytes, lowest first: 300 gives 0x2C, 0x01, 0x00, 0x00.
    const auto length = static_cast<std::uint32_t>(static_cast<std::int32_t>(markText.size()));
    std::string bytes(BitmapMarkMagic);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((length >> shift) & 0xFFU));
    }
    bytes.push_back('\0');
    bytes.append(markText);
    bytes.push_back('\0');
    return bytes;
}

}  // namespace

bool InjectInfoToBMP(std::string& bitmap, std::string_view markText) {
    const auto size = static_cast<std::int64_t>(bitmap.size());
    // Signed arithmetic makes a bitmap shorter than 54 bytes give a negative capacity, which is
    // refused, instead of wrapping to a huge value. The check counts only the text, not the 12
    // framing bytes, so a text that passes can still be cut short by the loop below.
    const std::int64_t capacity = (size - static_cast<std::int64_t>(BitmapMarkOffset)) /
                                  static_cast<std::int64_t>(kCarrierBytesPerMarkByte);
    if (capacity <= static_cast<std::int64_t>(markText.size())) {
        return false;
    }
    std::size_t position = BitmapMarkOffset;
    for (const char markByte : MarkBytes(markText)) {
        // The group that would reach the end of the data is never written, nor is anything after it.
        if (position + kCarrierBytesPerMarkByte >= bitmap.size()) {
            break;
        }
        const auto value = static_cast<unsigned char>(markByte);
        for (std::size_t i = 0; i < kCarrierBytesPerMarkByte; ++i) {
            // i = 0 takes bit 7, so the most significant bit goes into the first carrier byte.
            const unsigned bit = (value >> (7 - i)) & 1U;
            auto carrier = static_cast<unsigned char>(bitmap[position + i]);
            // The new lowest bit makes the whole byte's parity equal the mark bit. For carrier
            // 0b10110011 and bit 1, the upper parity is 0, the lowest bit becomes 1, and the byte
            // stays as it was, with five ones.
            const unsigned lowest = bit ^ static_cast<unsigned>(ParityOfUpperSevenBits(carrier));
            carrier = static_cast<unsigned char>((carrier & 0xFEU) | lowest);
            bitmap[position + i] = static_cast<char>(carrier);
        }
        position += kCarrierBytesPerMarkByte;
    }
    return true;
}

}  // namespace vantrel::marks
