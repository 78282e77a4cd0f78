#pragma once

#include <filesystem>
#include <memory>

#include "platform/unique_fd.h"

namespace vantrel::platform {

// A file kept open for reading with writers shut out, for as long as the object lives: the file stays
// readable through the open descriptor even if its name is removed, and a shared flock makes every program
// that asks for the exclusive lock before writing (as the exam's own tools do) wait or give up. Programs
// that write without asking are not stopped: the lock is advisory.
class FileShareLock {
  public:
    // Nothing when the file cannot be opened or a writer holds the exclusive lock; never raises.
    static std::unique_ptr<FileShareLock> Open(const std::filesystem::path& file);

    // True when some other open of the file holds a lock that keeps a writer out (tries the exclusive
    // lock without waiting and lets it go again).
    static bool IsLockedByOthers(const std::filesystem::path& file);

    const std::filesystem::path& file() const { return file_; }

  private:
    FileShareLock(std::filesystem::path file, UniqueFd fd) : file_(std::move(file)), fd_(std::move(fd)) {}

    std::filesystem::path file_;
    UniqueFd fd_;
};

}  // namespace vantrel::platform
