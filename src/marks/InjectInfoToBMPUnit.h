#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::marks {

// Where the carrier bytes of a bitmap mark start: right after a 14-byte file header and a 40-byte
// information header. The header itself is not read; readers of the mark start here whatever the
// bitmap's real layout is.
inline constexpr std::size_t BitmapMarkOffset = 54;
// The first bytes of every bitmap mark.
inline constexpr std::string_view BitmapMarkMagic = "LSBLHL";

// Carrier bytes a whole mark of a text of this many bytes takes: eight for each of the 12 bytes around
// the text and for each byte of it. Nothing beyond them is ever changed.
constexpr std::size_t BitmapMarkCarrierBytes(std::size_t markLength) {
    return (markLength + 12) * 8;
}

// Hides markText in the bitmap's bytes: "LSBLHL", the text's byte length (signed 32-bit little-endian), a
// zero byte, the text and a closing zero byte, eight carrier bytes per mark byte from offset 54 on, most
// significant bit first. A carrier byte carries the parity of its eight bits; only its lowest bit is
// changed to set it.
// Returns false and changes nothing when the bitmap holds no more than markText.size() mark bytes
// ((size - 54) div 8). Otherwise returns true; when the data runs out the mark is cut short, and the group
// of eight carrier bytes that would reach the end of the data is never written, so the first 54 bytes and
// everything from that group on keep their values.
bool InjectInfoToBMP(std::string& bitmap, std::string_view markText);

}  // namespace vantrel::marks
