/*
 * Keeps a hidden mark on a file in a user extended attribute: SetHidden writes it and IsHidden
 * reads it back, parsing the stored text as a hexadecimal number after its "0x" prefix.
 */
#include "platform/file_attributes.h"

#include <sys/xattr.h>

#include <array>
#include <charconv>
#include <string_view>

namespace vantrel::platform {
namespace {

constexpr const char* AttributeName = "user.DOSATTRIB";
constexpr unsigned HiddenBit = 0x2;

}  // namespace

// The result of setxattr is ignored, so an unsupported file system or a permission error leaves
// the file unmarked without notice; flag 0 creates or replaces the attribute.
void SetHidden(const std::filesystem::path& path) {
    // The terminating NUL is part of the value, as the server writes it.
    static constexpr char Hidden[] = "0x2";
    ::setxattr(path.c_str(), AttributeName, Hidden, sizeof Hidden, 0);
}

bool IsHidden(const std::filesystem::path& path) {
    std::array<char, 64> buffer{};
    const ssize_t size = ::getxattr(path.c_str(), AttributeName, buffer.data(), buffer.size());
    if (size < 0) {
        return false;
    }
    std::string_view value(buffer.data(), static_cast<std::size_t>(size));
    // Cutting at the first NUL keeps the stored terminator out of the number parse; a value longer
    // than the buffer makes getxattr fail, which reads as not hidden.
    value = value.substr(0, value.find('\0'));
    if (!value.starts_with("0x") && !value.starts_with("0X")) {
        return false;
    }
    unsigned bits = 0;
    const auto result = std::from_chars(value.data() + 2, value.data() + value.size(), bits, 16);
    // from_chars need not use every character: "0x2 extra" still reads 2, while "0x" alone or
    // "0xzz" fail and read as not hidden.
    return result.ec == std::errc() && (bits & HiddenBit) != 0;
}

}  // namespace vantrel::platform
