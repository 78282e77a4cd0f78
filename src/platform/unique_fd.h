/*
 * Holds one file descriptor, with -1 meaning none, and closes it on Reset, when a move overwrites
 * it, and on destruction. A move hands the descriptor over and leaves the source at -1.
 */
#pragma once

#include <utility>

namespace vantrel::platform {

// Owns a file descriptor and closes it on destruction.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        // The self check keeps a self-move from closing the descriptor it keeps.
        if (this != &other) {
            Reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    void Reset(int fd = -1);

  private:
    int fd_ = -1;
};

}  // namespace vantrel::platform
