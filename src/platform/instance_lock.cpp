/*
 * Takes a per-name exclusive flock on a lock file in the runtime folder or a given folder,
 * creating the file when needed, and keeps the descriptor inside the returned object.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <string>

#include "platform/platform_error.h"
#include "platform/runtime_dir.h"

namespace vantrel::platform {

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(std::string_view name) {
    return TryAcquire(name, RuntimeDir());
}

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(std::string_view name,
                                                       const std::filesystem::path& folder) {
    // Refusing "/", "." and ".." keeps the lock file directly inside folder; a NUL would cut the
    // path short at the system call.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        throw PlatformError("invalid lock name \"" + std::string(name) + "\"");
    }
    const std::filesystem::path file = folder / (std::string(name) + ".lock");
    // O_NOFOLLOW refuses a symbolic link in place of the lock file, and mode 0600 applies only
    // when the file is created; the file is never removed, so later runs reuse it.
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        // errno is saved before the message is built, since building strings can change it.
        const int error = errno;
        throw PlatformError(ErrorText("cannot open the lock file " + file.string(), error));
    }
    int result = 0;
    do {
        result = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Contention is the one failure that returns nothing; every other flock error raises.
        if (errno == EWOULDBLOCK) {
            return nullptr;
        }
        const int error = errno;
        throw PlatformError(ErrorText("cannot lock " + file.string(), error));
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(std::move(fd)));
}

}  // namespace vantrel::platform
