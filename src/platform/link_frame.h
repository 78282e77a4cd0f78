#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/window_message.h"

namespace vantrel::platform {

// One packet on a connected link between two programs: a window message, and a short text after it (the
// name of a file that travels with the packet as a descriptor, or the answer to a command). On the wire:
// the 24 bytes of the message, then the text's bytes.
struct LinkFrame {
    WindowMessage message;
    std::string text;

    bool operator==(const LinkFrame&) const = default;
};

// The longest text a frame carries.
inline constexpr std::size_t MaxLinkFrameText = 1024;
inline constexpr std::size_t MaxLinkFrameSize = WindowMessageSize + MaxLinkFrameText;

// Raises std::length_error for a text longer than MaxLinkFrameText.
std::vector<std::byte> EncodeLinkFrame(const LinkFrame& frame);
// Nothing for bytes that are not a frame: shorter than a message, longer than MaxLinkFrameSize, without the
// message's tag, or with a NUL byte in the text.
std::optional<LinkFrame> DecodeLinkFrame(std::span<const std::byte> bytes);

}  // namespace vantrel::platform
