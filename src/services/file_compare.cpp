#include "services/file_compare.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "services/file_io.h"
#include "services/service_error.h"

namespace vantrel {

namespace {

constexpr std::size_t ChunkBytes = 1 << 20;

// A file read from its start, by positioned reads (a descriptor handed in keeps its own position).
class OpenFile {
  public:
    explicit OpenFile(const std::filesystem::path& file)
        : file_(file), fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)), owned_(true) {
        if (fd_ < 0) {
            throw ServiceError(SystemErrorText("Cannot open", file, errno));
        }
        DropCachedPages();
    }
    OpenFile(int fd, const std::filesystem::path& name) : file_(name), fd_(fd), owned_(false) {
        DropCachedPages();
    }
    ~OpenFile() {
        if (owned_) {
            ::close(fd_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // Fills the buffer as far as the file goes; the number of bytes read (short only at the end).
    std::size_t Read(char* buffer, std::size_t size) {
        std::size_t filled = 0;
        while (filled < size) {
            const ssize_t count = ::pread(fd_, buffer + filled, size - filled, offset_);
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw ServiceError(SystemErrorText("Cannot read", file_, errno));
            }
            if (count == 0) {
                break;
            }
            filled += static_cast<std::size_t>(count);
            offset_ += count;
        }
        return filled;
    }

  private:
    void DropCachedPages() {
        // Advice only: a file system that keeps its pages reads them from memory as before.
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    std::filesystem::path file_;
    int fd_;
    bool owned_;
    off_t offset_ = 0;
};

bool SameContents(OpenFile& a, OpenFile& b) {
    std::vector<char> bufferA(ChunkBytes);
    std::vector<char> bufferB(ChunkBytes);
    for (;;) {
        const std::size_t countA = a.Read(bufferA.data(), bufferA.size());
        const std::size_t countB = b.Read(bufferB.data(), bufferB.size());
        if (countA != countB || std::memcmp(bufferA.data(), bufferB.data(), countA) != 0) {
            return false;
        }
        if (countA < ChunkBytes) {
            return true;
        }
    }
}

}  // namespace

bool SameFileContents(const std::filesystem::path& first, const std::filesystem::path& second) {
    OpenFile a(first);
    OpenFile b(second);
    return SameContents(a, b);
}

bool SameFileContents(int firstFd, const std::filesystem::path& firstName,
                      const std::filesystem::path& second) {
    OpenFile a(firstFd, firstName);
    OpenFile b(second);
    return SameContents(a, b);
}

}  // namespace vantrel
