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

class OpenFile {
  public:
    explicit OpenFile(const std::filesystem::path& file)
        : file_(file), fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) {
            throw ServiceError(SystemErrorText("Cannot open", file, errno));
        }
        // Advice only: a file system that keeps its pages reads them from memory as before.
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~OpenFile() { ::close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // Fills the buffer as far as the file goes; the number of bytes read (short only at the end).
    std::size_t Read(char* buffer, std::size_t size) {
        std::size_t filled = 0;
        while (filled < size) {
            const ssize_t count = ::read(fd_, buffer + filled, size - filled);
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
        }
        return filled;
    }

  private:
    std::filesystem::path file_;
    int fd_;
};

}  // namespace

bool SameFileContents(const std::filesystem::path& first, const std::filesystem::path& second) {
    OpenFile a(first);
    OpenFile b(second);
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

}  // namespace vantrel
