/*
 * Turns a window message into a fixed record of bytes and back. Each field is written with its
 * bytes lowest first, so the record reads the same on any host.
 */
#include "platform/window_message.h"

namespace vantrel::platform {
namespace {

constexpr std::uint32_t Tag = 0x4D575456;  // "VTWM" read as a little-endian number

// Writes the low size bytes of value, lowest first, whatever the host byte order: 0x0102 with size
// 2 gives 0x02, then 0x01.
void Put(std::byte* out, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<std::byte>(value >> (8 * i));
    }
}

std::uint64_t Get(const std::byte* in, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value |= std::to_integer<std::uint64_t>(in[i]) << (8 * i);
    }
    return value;
}

}  // namespace

WindowMessageBytes EncodeWindowMessage(const WindowMessage& message) {
    WindowMessageBytes bytes{};
    Put(bytes.data(), Tag, 4);
    Put(bytes.data() + 4, message.msg, 4);
    Put(bytes.data() + 8, message.wParam, 8);
    // lParam travels as its two's-complement bits: -1 becomes eight 0xFF bytes and casts back to
    // -1 in DecodeWindowMessage.
    Put(bytes.data() + 16, static_cast<std::uint64_t>(message.lParam), 8);
    return bytes;
}

std::optional<WindowMessage> DecodeWindowMessage(std::span<const std::byte> bytes) {
    // The size is checked before any byte is read, so Get never reads past the span.
    if (bytes.size() != WindowMessageSize || Get(bytes.data(), 4) != Tag) {
        return std::nullopt;
    }
    WindowMessage message;
    message.msg = static_cast<std::uint32_t>(Get(bytes.data() + 4, 4));
    message.wParam = Get(bytes.data() + 8, 8);
    message.lParam = static_cast<std::int64_t>(Get(bytes.data() + 16, 8));
    return message;
}

}  // namespace vantrel::platform
