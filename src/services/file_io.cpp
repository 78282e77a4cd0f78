#include "services/file_io.h"

#include <fcntl.h>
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

void WriteFileReplacing(const std::filesystem::path& destination, std::string_view bytes, bool privateFile) {
    const std::filesystem::path folder =
        destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = folder / ("." + destination.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                         std::to_string(attempt));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privateFile ? 0600 : 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
            throw ServiceError(SystemErrorText("Cannot write", destination, errno));
        }
    }
    int error = 0;
    for (std::size_t done = 0; done < bytes.size() && error == 0;) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count >= 0) {
            done += static_cast<std::size_t>(count);
        } else if (errno != EINTR) {
            error = errno;
        }
    }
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
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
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
