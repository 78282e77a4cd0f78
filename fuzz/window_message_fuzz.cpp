// Datagrams that reach a window's message socket: only an exact message is taken, and it reads back as sent.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "fuzz_sandbox.h"
#include "platform/window_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel::platform;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    const std::optional<WindowMessage> message = DecodeWindowMessage(bytes);
    if (message) {
        const WindowMessageBytes again = EncodeWindowMessage(*message);
        if (size != again.size() || !std::equal(again.begin(), again.end(), bytes.begin())) {
            vantrel::fuzz::Fail("a decoded message does not encode to its datagram");
        }
    }
    return 0;
}
