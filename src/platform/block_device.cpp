#include "platform/block_device.h"

#include <fstream>
#include <string>
#include <system_error>

namespace vantrel::platform {

std::optional<bool> RemovableFlagOf(unsigned major, unsigned minor, const std::filesystem::path& sysRoot) {
    std::error_code error;
    const std::filesystem::path link =
        sysRoot / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
    std::filesystem::path device = std::filesystem::canonical(link, error);
    if (error) {
        return std::nullopt;
    }
    // A partition sits in the folder of its disk, and only the disk carries the flag.
    if (std::filesystem::exists(device / "partition", error)) {
        device = device.parent_path();
    }
    std::ifstream flag(device / "removable");
    char value = '0';
    flag >> value;
    return flag && value == '1';
}

}  // namespace vantrel::platform
