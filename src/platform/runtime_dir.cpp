/*
 * Picks the user's runtime folder from environment variables in a fixed order, then hands it to
 * EnsurePrivateDir. That function creates the folder's last component if needed, opens it without
 * following links, checks its owner against the effective uid and strips any group or other
 * permission bits.
 */
#include "platform/runtime_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/platform_error.h"
#include "platform/unique_fd.h"

namespace vantrel::platform {
namespace {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    // Unset and empty both give "", so setting VANTREL_RUNTIME_DIR to an empty value falls through
    // to the next choice.
    return value != nullptr ? value : "";
}

}  // namespace

std::filesystem::path RuntimeDir() {
    if (const std::string own = EnvironmentValue("VANTREL_RUNTIME_DIR"); !own.empty()) {
        return EnsurePrivateDir(own);
    }
    // A relative XDG_RUNTIME_DIR is ignored, just like an unset one.
    if (const std::string xdg = EnvironmentValue("XDG_RUNTIME_DIR"); xdg.starts_with('/')) {
        return EnsurePrivateDir(std::filesystem::path(xdg) / "vantrel");
    }
    return EnsurePrivateDir("/tmp/vantrel-" + std::to_string(::getuid()));
}

std::filesystem::path EnsurePrivateDir(const std::filesystem::path& folder) {
    const std::string name = "runtime folder " + folder.string();
    // EEXIST is accepted whatever the existing entry is. A file or link under this name is then
    // rejected by the open below. Only the last component is created, so a missing parent fails
    // here.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        throw PlatformError(ErrorText("cannot create the " + name, error));
    }
    // Opened without following a link, so that what is checked is what is used: in a shared folder like
    // /tmp another user could have put a link or a folder of theirs under this name.
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        const int error = errno;
        throw PlatformError(
            ErrorText("cannot open the " + name + " (it must be a folder, not a link)", error));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        const int error = errno;
        throw PlatformError(ErrorText("cannot examine the " + name, error));
    }
    // Ownership is read from the opened descriptor, so it belongs to the same folder that was
    // opened.
    if (info.st_uid != ::geteuid()) {
        throw PlatformError("the " + name + " belongs to another user (uid " + std::to_string(info.st_uid) +
                            ")");
    }
    // The mode changes only when group or other bits are set, for example 0755 becomes 0700. Using
    // fchmod on the descriptor changes exactly the folder that was checked.
    if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) {
        const int error = errno;
        throw PlatformError(ErrorText("cannot make the " + name + " private", error));
    }
    return folder;
}

}  // namespace vantrel::platform
