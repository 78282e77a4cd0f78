/*
 * Turns a LinkFrame into bytes, the encoded window message followed by the text's raw bytes with
 * no length or terminator, and back again. The packet boundary gives the text's length, so
 * decoding takes every byte after the message as text.
 */
#include "platform/link_frame.h"

#include <algorithm>
#include <stdexcept>

namespace vantrel::platform {

std::vector<std::byte> EncodeLinkFrame(const LinkFrame& frame) {
    // Checked before encoding, so no frame longer than MaxLinkFrameSize is ever produced for the
    // decoder to reject.
    if (frame.text.size() > MaxLinkFrameText) {
        throw std::length_error("link frame text too long");
    }
    const WindowMessageBytes message = EncodeWindowMessage(frame.message);
    std::vector<std::byte> bytes(message.begin(), message.end());
    for (const char c : frame.text) {
        bytes.push_back(static_cast<std::byte>(c));
    }
    return bytes;
}

std::optional<LinkFrame> DecodeLinkFrame(std::span<const std::byte> bytes) {
    if (bytes.size() < WindowMessageSize || bytes.size() > MaxLinkFrameSize) {
        return std::nullopt;
    }
    const std::optional<WindowMessage> message = DecodeWindowMessage(bytes.first(WindowMessageSize));
    const std::span<const std::byte> text = bytes.subspan(WindowMessageSize);
    // A text with a NUL byte is refused, so a decoded text can be passed on as a C string, such as
    // a file name.
    if (!message || std::ranges::find(text, std::byte{0}) != text.end()) {
        return std::nullopt;
    }
    LinkFrame frame{*message, std::string(text.size(), '\0')};
    std::ranges::transform(text, frame.text.begin(), [](std::byte b) { return static_cast<char>(b); });
    return frame;
}

}  // namespace vantrel::platform
