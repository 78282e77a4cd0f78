#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/unique_fd.h"

namespace vantrel::platform {

// A named lock held by at most one process of the user at a time: an exclusive flock on
// "<runtime folder>/<name>.lock". It is released when the object is destroyed or the process ends in any
// way, so a crashed client never blocks the next start. The descriptor is not inherited by programs the
// client starts.
class InstanceLock {
  public:
    // Nothing when another holder has the lock. Raises PlatformError when the lock file cannot be opened
    // or the name is not a plain file name.
    static std::unique_ptr<InstanceLock> TryAcquire(std::string_view name);
    static std::unique_ptr<InstanceLock> TryAcquire(std::string_view name,
                                                    const std::filesystem::path& folder);

  private:
    explicit InstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}

    UniqueFd fd_;
};

}  // namespace vantrel::platform
