#include "services/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "services/service_error.h"

namespace vantrel {

std::string SystemErrorText(const std::string& action, const std::filesystem::path& file, int error) {
    return action + " \"" + file.string() + "\": " + std::strerror(error);
}

std::string ReadWholeFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw ServiceError(SystemErrorText("Cannot open", file, errno));
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            throw ServiceError(SystemErrorText("Cannot read", file, error));
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return bytes;
}

namespace {

// A new file beside the destination, opened for writing; its name starts with "." and the destination's.
int CreateTempBeside(const std::filesystem::path& destination, mode_t mode, std::filesystem::path& temp) {
    const std::filesystem::path folder =
        destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
    for (int attempt = 0;; ++attempt) {
        temp = folder / ("." + destination.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                         std::to_string(attempt));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST || attempt >= 100) {
            throw ServiceError(SystemErrorText("Cannot write", destination, errno));
        }
    }
}

int WriteAll(int fd, const char* bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t count = ::write(fd, bytes + done, size - done);
        if (count >= 0) {
            done += static_cast<std::size_t>(count);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Flushes and closes the written temporary file and renames it over the destination; on any failure
// the temporary file is removed and nothing else changes.
void CommitTemp(int fd, int error, const std::filesystem::path& temp,
                const std::filesystem::path& destination) {
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temp.c_str());
        throw ServiceError(SystemErrorText("Cannot write", destination, error));
    }
    if (::rename(temp.c_str(), destination.c_str()) != 0) {
        error = errno;
        ::unlink(temp.c_str());
        throw ServiceError(SystemErrorText("Cannot replace", destination, error));
    }
    // Make the rename itself durable; a folder that cannot be synced does not undo the write.
    const std::filesystem::path folder =
        destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

}  // namespace

void WriteFileReplacing(const std::filesystem::path& destination, std::string_view bytes, bool privateFile) {
    std::filesystem::path temp;
    const int fd = CreateTempBeside(destination, privateFile ? 0600 : 0666, temp);
    CommitTemp(fd, WriteAll(fd, bytes.data(), bytes.size()), temp, destination);
}

void CopyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& destination) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (in < 0 || ::fstat(in, &info) != 0) {
        const int error = errno;
        if (in >= 0) {
            ::close(in);
        }
        throw ServiceError(SystemErrorText("Cannot open", source, error));
    }
    std::filesystem::path temp;
    int out = -1;
    try {
        out = CreateTempBeside(destination, info.st_mode & 07777, temp);
    } catch (...) {
        ::close(in);
        throw;
    }
    int error = ::fchmod(out, info.st_mode & 07777) == 0 ? 0 : errno;
    char buffer[65536];
    while (error == 0) {
        const ssize_t count = ::read(in, buffer, sizeof buffer);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            error = errno == EINTR ? 0 : errno;
            continue;
        }
        error = WriteAll(out, buffer, static_cast<std::size_t>(count));
    }
    ::close(in);
    CommitTemp(out, error, temp, destination);
}

void SyncToDisk(const std::filesystem::path& file) {
    for (const std::filesystem::path& path : {file, file.parent_path()}) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

}  // namespace vantrel
