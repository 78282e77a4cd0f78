/*
 * Opens files read-only and uses flock either to hold a shared lock for an object's lifetime or to
 * probe, without waiting, whether someone else holds a lock.
 */
#include "platform/file_share_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace vantrel::platform {
namespace {

// Retries flock when a signal interrupts it, so only real failures, such as EWOULDBLOCK under
// LOCK_NB, reach the caller with errno intact.
int FlockRetrying(int fd, int operation) {
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

std::unique_ptr<FileShareLock> FileShareLock::Open(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    // LOCK_NB makes an exclusive lock held elsewhere fail at once rather than wait.
    if (!fd || FlockRetrying(fd.get(), LOCK_SH | LOCK_NB) != 0) {
        return nullptr;
    }
    return std::unique_ptr<FileShareLock>(new FileShareLock(file, std::move(fd)));
}

bool FileShareLock::IsLockedByOthers(const std::filesystem::path& file) {
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return false;
    }
    if (FlockRetrying(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        // Any failure other than contention, such as a file system without flock support, reports
        // not locked.
        return errno == EWOULDBLOCK;
    }
    // Drops the probe lock at once; closing the descriptor on return would release it as well.
    FlockRetrying(fd.get(), LOCK_UN);
    return false;
}

}  // namespace vantrel::platform
