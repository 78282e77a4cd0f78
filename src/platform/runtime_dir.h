#pragma once

#include <filesystem>

namespace vantrel::platform {

// The user's private runtime folder, home of the instance lock and the message sockets:
// $VANTREL_RUNTIME_DIR when set (tests), else $XDG_RUNTIME_DIR/vantrel, else /tmp/vantrel-<uid>.
// It is created when missing (mode 0700; its parent must exist). Raises PlatformError when it cannot be
// created, is not a folder (a symbolic link counts as not a folder), or belongs to another user. Group or
// world permissions of our own folder are removed.
std::filesystem::path RuntimeDir();

// The checks and repairs of RuntimeDir on a given folder; returns it.
std::filesystem::path EnsurePrivateDir(const std::filesystem::path& folder);

}  // namespace vantrel::platform
