#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vantrel::platform {

// A message between the windows of cooperating programs: a message number and its two arguments.
struct WindowMessage {
    std::uint32_t msg = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;

    bool operator==(const WindowMessage&) const = default;
};

// Identifies a window that receives messages; 0 is none.
using WindowHandle = std::uint64_t;

inline constexpr std::uint32_t WM_CLOSE = 0x0010;
// The private command message between the client and its companion program (33078).
inline constexpr std::uint32_t ClientMessage = 0x8136;

// On the wire a message is 24 bytes, little-endian: the tag "VTWM", msg, wParam, lParam.
inline constexpr std::size_t WindowMessageSize = 24;
using WindowMessageBytes = std::array<std::byte, WindowMessageSize>;

WindowMessageBytes EncodeWindowMessage(const WindowMessage& message);
// Nothing for bytes of another size or without the tag.
std::optional<WindowMessage> DecodeWindowMessage(std::span<const std::byte> bytes);

}  // namespace vantrel::platform
